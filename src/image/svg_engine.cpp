#include "image/svg_engine.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <string_view>

#include "engine/errors.h"
#include "engine/find_link.h"
#include "engine/screen_fonts.h"
#include "image/detail/svg_markup.h"
#include "image/detail/svg_picture.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/gdi/log_font.h"

namespace lumetra::image {

using detail::AppendColor;
using detail::AppendInt;
using detail::AppendNumber;
using detail::XmlContext;
using engine::TBrush;
using engine::TBrushStyle;
using engine::TgtOutputImageFormat;
using engine::TgtPoint;
using engine::TPen;

namespace {

constexpr std::string_view kCrLf = "\r\n";
// The page's elements go to the sink in pieces of about this size.
constexpr std::size_t kFlushSize = 1 << 16;

// One placement of a picture of the image list and the file it was written
// to.
struct SVGImageSettings {
    engine::TgtImageSettings Settings;
    std::string FileName;                    // as the page names it
    double ImageWidth = 0, ImageHeight = 0;  // the item's, pixels
};

bool SameImageSettings(const engine::TgtImageSettings& a, const engine::TgtImageSettings& b) {
    if (a.OutputImageFormat() != b.OutputImageFormat() ||
        a.ImagePixelFormat != b.ImagePixelFormat || a.SourceDPI != b.SourceDPI ||
        a.SizeBySourceDPI != b.SizeBySourceDPI || a.Transparent != b.Transparent) {
        return false;
    }
    return a.OutputImageFormat() != TgtOutputImageFormat::ifJPEG || a.JPEGQuality == b.JPEGQuality;
}

std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A CSS family name: bare when it is a run of identifiers, else quoted.
void AppendFamily(std::string& out, std::string_view face) {
    bool bare = !face.empty();
    bool wordStart = true;
    for (const char c : face) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if (c == ' ') {
            if (wordStart) bare = false;  // two blanks, or a leading one
            wordStart = true;
            continue;
        }
        if (wordStart ? !letter : !(letter || digit || c == '-' || c == '_')) bare = false;
        wordStart = false;
    }
    if (wordStart) bare = false;  // a trailing blank
    if (bare) {
        out += face;
        return;
    }
    out += '\'';
    std::string quoted;
    for (const char c : face) {
        if (c == '\'' || c == '\\') quoted += '\\';
        quoted += c;
    }
    detail::AppendXmlUtf8(out, quoted, XmlContext::Attribute);
    out += '\'';
}

// The generic family a reader falls back on when the face is not there.
std::string_view GenericFamily(const gdi::Font& font) {
    const std::uint8_t pf = font.Metrics().tmPitchAndFamily;
    // GDI's flag is set for variable pitch.
    if ((pf & gdi::TMPF_FIXED_PITCH) == 0) return "monospace";
    if ((pf & 0xF0) == gdi::FF_ROMAN) return "serif";
    return "sans-serif";
}

std::string Unescape(std::string s) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&apos;", '\''}, {"&gt;", '>'}, {"&lt;", '<'}};
    for (const auto& [entity, ch] : kEntities) {
        for (auto at = s.find(entity); at != std::string::npos; at = s.find(entity, at + 1)) {
            s.replace(at, entity.size(), 1, ch);
        }
    }
    return s;
}

// Where an active link leads: web and ftp addresses as they are or with
// "http://" before them, e-mail addresses as mailto:, drive paths as file
// URIs.
std::string LinkTarget(const std::string& link) {
    if (link.starts_with("http:") || link.starts_with("ftp:")) return link;
    if (const auto drive = link.find(":\\"); drive != std::string::npos && drive > 0) {
        std::string path = link.substr(drive - 1);
        std::replace(path.begin(), path.end(), '\\', '/');
        return "file:///" + path;
    }
    if (link.find('@') != std::string::npos) return "mailto:" + link;
    return "http://" + link;
}

// The angle of (x, y) about (cx, cy) counter-clockwise from the positive x
// axis as seen on the page (y grows downwards), 0 to 2 pi.
double PageAngle(double x, double y, double cx, double cy) {
    double a = std::atan2(cy - y, x - cx);
    if (a < 0) a += 2 * std::numbers::pi;
    return a;
}

}  // namespace

struct TgtSVGEngine::Document {
    // The page's hatch cells (the index is the pattern's number) and the
    // text of its <defs>.
    std::vector<std::string> patterns;
    std::string defs;
    // Image index -> its placements.
    std::map<int, std::vector<SVGImageSettings>> images;
    engine::ScreenFontCache screenFonts;
};

TgtSVGEngine::TgtSVGEngine() {
    SetFileExtension("svg");
    SetFileDescription("Scalable Vector Graphics");
    PlainSheetPreferences().ActiveHyperLinks = true;
    ImageSettings().SetOutputImageFormat(TgtOutputImageFormat::ifJPEG);
    SetCapabilities({engine::TgtCapability::Text, engine::TgtCapability::Images,
                     engine::TgtCapability::Shapes, engine::TgtCapability::WriterScalesPictures});
}

TgtSVGEngine::~TgtSVGEngine() = default;

bool TgtSVGEngine::SupportsImageFormat(TgtOutputImageFormat format, std::string& message) {
    if (format == TgtOutputImageFormat::ifJPEG || format == TgtOutputImageFormat::ifPNG) {
        return true;
    }
    message = "The SVG supports only JPEG and PNG image formats";
    return false;
}

// ---------------------------------------------------------------------------
// Document and pages

void TgtSVGEngine::BeginDocument() {
    engine::TgtCustomPlainsheetEngine::BeginDocument();
    doc_ = std::make_unique<Document>();
    file_.reset();
    sink_ = nullptr;
    page_.clear();
    rotation_ = {};
    dropped_ = 0;
}

void TgtSVGEngine::EndDocument() {
    doc_.reset();
    engine::TgtCustomPlainsheetEngine::EndDocument();
}

void TgtSVGEngine::BeginPage() {
    engine::TgtCustomPlainsheetEngine::BeginPage();
    if (Preferences().OutputToUserStream && UserStream) {
        sink_ = UserStream;
    } else {
        file_ = CreateOutputFile(OutputFilePath(CurrentPage()));
        sink_ = file_.get();
    }
    doc_->patterns.clear();
    doc_->defs.clear();
    rotation_ = {};

    const engine::TgtPageSettings& settings = CurrentPageItem()->Settings;
    std::string& s = page_;
    s.clear();
    s += "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n";
    // The namespaces make the page SVG to a reader: without them the
    // elements are unknown XML and xlink:href an undeclared prefix.
    s += "<svg xml:space=\"default\" width=\"";
    AppendNumber(s, settings.WidthPx());
    s += "\" height=\"";
    AppendNumber(s, settings.HeightPx());
    s += "\" xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">";
    s += kCrLf;
    s += "<title> ";
    AppendText(s, DocInfo().Title);
    s += " </title>\r\n<desc> ";
    AppendText(s, DocInfo().Subject);
    s += " </desc>\r\n";
}

void TgtSVGEngine::EndPage() {
    std::string& s = page_;
    if (!doc_->defs.empty()) {
        s += "<defs>\r\n";
        s += doc_->defs;
        s += "\r\n</defs>\r\n";
    }
    s += "</svg>";
    sink_->Write(s);
    s.clear();
    if (file_) {
        file_->Commit();
        file_.reset();
    }
    sink_ = nullptr;
    engine::TgtCustomPlainsheetEngine::EndPage();
}

void TgtSVGEngine::Emit() {
    if (page_.size() >= kFlushSize) {
        sink_->Write(page_);
        page_.clear();
    }
}

void TgtSVGEngine::AppendText(std::string& out, std::u16string_view text) {
    dropped_ += detail::AppendXml(out, text, XmlContext::Text);
}

// ---------------------------------------------------------------------------
// Shapes

void TgtSVGEngine::AppendRotation(std::string& out) const {
    if (!rotation_.set) return;
    out += "\" transform=\"rotate(";
    AppendNumber(out, 360 - rotation_.angle);
    out += ' ';
    AppendNumber(out, rotation_.cx);
    out += ' ';
    AppendNumber(out, rotation_.cy);
    out += ')';
}

int TgtSVGEngine::PatternIndex(const TBrush& brush) {
    std::string cell = detail::HatchCell(brush);
    auto& patterns = doc_->patterns;
    const auto it = std::find(patterns.begin(), patterns.end(), cell);
    if (it != patterns.end()) return static_cast<int>(it - patterns.begin());
    const int n = static_cast<int>(patterns.size());
    std::string& d = doc_->defs;
    d += "<pattern id=\"gtPattern";
    AppendInt(d, n);
    d += "\" patternUnits=\"userSpaceOnUse\"\r\nx=\"0\" y=\"0\" width=\"10\" height=\"10\" "
         "viewBox=\"0 0 5 5\">\r\n";
    d += cell;
    d += "\r\n</pattern>\r\n";
    patterns.push_back(std::move(cell));
    return n;
}

void TgtSVGEngine::FinishShape(std::string& out, const TPen* pen, const TBrush* brush) {
    int pattern = 0;
    if (brush && !detail::HatchPath(brush->Style).empty()) pattern = PatternIndex(*brush);
    AppendRotation(out);
    out += "\" ";
    detail::AppendPaint(out, pen, brush, pattern);
    out += " />\r\n";
    rotation_ = {};
    Emit();
}

void TgtSVGEngine::RenderLine(const TPen& pen, double x1, double y1, double x2, double y2) {
    std::string& s = page_;
    s += "<line x1=\"";
    AppendNumber(s, x1);
    s += "\" y1=\"";
    AppendNumber(s, y1);
    s += "\" x2=\"";
    AppendNumber(s, x2);
    s += "\" y2=\"";
    AppendNumber(s, y2);
    FinishShape(s, &pen, nullptr);
}

void TgtSVGEngine::RenderRectangle(const TPen& pen, const TBrush* brush, double x1, double y1,
                                   double x2, double y2) {
    std::string& s = page_;
    s += "<rect x=\"";
    AppendNumber(s, std::min(x1, x2));
    s += "\" y=\"";
    AppendNumber(s, std::min(y1, y2));
    s += "\" width=\"";
    AppendNumber(s, std::abs(x2 - x1));
    s += "\" height=\"";
    AppendNumber(s, std::abs(y2 - y1));
    FinishShape(s, &pen, brush);
}

void TgtSVGEngine::RenderRoundRect(const TPen& pen, const TBrush* brush, double x1, double y1,
                                   double x2, double y2, double x3, double y3) {
    std::string& s = page_;
    s += "<rect x=\"";
    AppendNumber(s, std::min(x1, x2));
    s += "\" y=\"";
    AppendNumber(s, std::min(y1, y2));
    s += "\" width=\"";
    AppendNumber(s, std::abs(x2 - x1));
    s += "\" height=\"";
    AppendNumber(s, std::abs(y2 - y1));
    // The corner is given as the width and height of the ellipse that
    // rounds it; SVG wants that ellipse's radii.
    s += "\" rx=\"";
    AppendNumber(s, std::abs(x3) / 2);
    s += "\" ry=\"";
    AppendNumber(s, std::abs(y3) / 2);
    FinishShape(s, &pen, brush);
}

void TgtSVGEngine::RenderEllipse(const TPen& pen, const TBrush* brush, double x1, double y1,
                                 double x2, double y2) {
    std::string& s = page_;
    s += "<ellipse cx=\"";
    AppendNumber(s, (x1 + x2) / 2);
    s += "\" cy=\"";
    AppendNumber(s, (y1 + y2) / 2);
    s += "\" rx=\"";
    AppendNumber(s, std::abs(x2 - x1) / 2);
    s += "\" ry=\"";
    AppendNumber(s, std::abs(y2 - y1) / 2);
    FinishShape(s, &pen, brush);
}

void TgtSVGEngine::RenderPolygon(std::span<const TgtPoint> points, const TBrush* brush,
                                 const TPen& pen, bool isPolygon) {
    std::string& s = page_;
    s += isPolygon ? "<polygon points=\"" : "<polyline points=\"";
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) s += ' ';
        AppendNumber(s, points[i].X);
        s += ',';
        AppendNumber(s, points[i].Y);
    }
    FinishShape(s, &pen, brush);
}

void TgtSVGEngine::RenderPolyBezier(std::span<const TgtPoint> points, const TPen& pen) {
    if (points.empty()) return;
    std::string& s = page_;
    s += "<path d=\"M ";
    AppendNumber(s, points[0].X);
    s += ',';
    AppendNumber(s, points[0].Y);
    s += ' ';
    for (std::size_t i = 1; i + 2 < points.size(); i += 3) {
        s += "C ";
        for (std::size_t k = 0; k < 3; ++k) {
            if (k > 0) s += ' ';
            AppendNumber(s, points[i + k].X);
            s += ',';
            AppendNumber(s, points[i + k].Y);
        }
        s += ' ';
    }
    FinishShape(s, &pen, nullptr);
}

void TgtSVGEngine::WriteArc(const TPen& pen, const TBrush* brush, double x1, double y1, double x2,
                            double y2, double x3, double y3, double x4, double y4, ArcEnd end) {
    const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    const double rx = std::abs(x2 - x1) / 2, ry = std::abs(y2 - y1) / 2;
    const double start = PageAngle(x3, y3, cx, cy);
    const double stop = PageAngle(x4, y4, cx, cy);
    // GDI draws counter-clockwise from start to end; SVG's sweep flag 0 is
    // the same direction on a page whose y grows downwards.
    const bool large = (stop > start && stop - start >= std::numbers::pi) ||
                       (stop < start && start - stop <= std::numbers::pi);
    std::string& s = page_;
    s += "<path d=\"M ";
    AppendNumber(s, cx + rx * std::cos(start));
    s += ' ';
    AppendNumber(s, cy - ry * std::sin(start));
    s += " A ";
    AppendNumber(s, rx);
    s += ' ';
    AppendNumber(s, ry);
    s += large ? " 0 1 0 " : " 0 0 0 ";
    AppendNumber(s, cx + rx * std::cos(stop));
    s += ' ';
    AppendNumber(s, cy - ry * std::sin(stop));
    if (end == ArcEnd::Chord) {
        s += " z";
    } else if (end == ArcEnd::Pie) {
        s += " L ";
        AppendNumber(s, cx);
        s += ' ';
        AppendNumber(s, cy);
        s += " z";
    }
    FinishShape(s, &pen, brush);
}

void TgtSVGEngine::RenderArc(const TPen& pen, double x1, double y1, double x2, double y2, double x3,
                             double y3, double x4, double y4) {
    WriteArc(pen, nullptr, x1, y1, x2, y2, x3, y3, x4, y4, ArcEnd::Open);
}

void TgtSVGEngine::RenderPie(const TPen& pen, const TBrush* brush, double x1, double y1, double x2,
                             double y2, double x3, double y3, double x4, double y4) {
    WriteArc(pen, brush, x1, y1, x2, y2, x3, y3, x4, y4, ArcEnd::Pie);
}

void TgtSVGEngine::RenderChord(const TPen& pen, const TBrush* brush, double x1, double y1,
                               double x2, double y2, double x3, double y3, double x4, double y4) {
    WriteArc(pen, brush, x1, y1, x2, y2, x3, y3, x4, y4, ArcEnd::Chord);
}

// ---------------------------------------------------------------------------
// Pictures

std::string TgtSVGEngine::SavePicture(const std::vector<std::uint8_t>& bytes, const char* suffix) {
    const std::string path = FileName() + "_" + std::to_string(pictureCounter_) + suffix;
    try {
        platform::AtomicFile file(path);
        file.Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        file.Commit();
    } catch (const EFCreateError& e) {
        throw engine::EFileCreateError(path, e.reason());
    }
    pictureFiles_.push_back(path);
    ++pictureCounter_;
    return BaseName(path);
}

void TgtSVGEngine::RenderShapeBitmap(const gdi::Bitmap& bitmap, double x, double y) {
    if (bitmap.IsEmpty()) return;
    // The shape's surroundings are transparent: a PNG keeps them so, where
    // a JPEG would cover what lies below with a box.
    const std::string name = SavePicture(detail::PictureRgbaPng(bitmap), "_S.png");
    std::string& s = page_;
    s += "<image x=\"";
    AppendNumber(s, x);
    s += "\" y=\"";
    AppendNumber(s, y);
    s += "\" width=\"";
    AppendInt(s, bitmap.Width());
    s += "\" height=\"";
    AppendInt(s, bitmap.Height());
    s += "\" xlink:href=\"";
    detail::AppendXmlUtf8(s, detail::UriPath(name), XmlContext::Attribute);
    s += "\" />\r\n";
    Emit();
}

void TgtSVGEngine::RenderImage(engine::TgtImageItem& item) {
    if (!ItemsToRender.Has(engine::TgtItemsToRenderKind::irImage)) return;
    const engine::TGraphic* picture = Image(item.ImageIndex);
    if (!picture) return;

    // An earlier placement with a picture file that serves this item too.
    auto& placements = doc_->images[item.ImageIndex];
    const double naturalW = picture->Width(), naturalH = picture->Height();
    const engine::TgtImageSettings& is = item.ImageSettings;
    const SVGImageSettings* found = nullptr;
    for (const SVGImageSettings& p : placements) {
        if (!SameImageSettings(p.Settings, is)) continue;
        // The file holds the picture at its natural size unless it is sized
        // by source DPI, whatever size the item asks for.
        const bool match = engine::PictureSizeServes(p.Settings, p.ImageWidth, p.ImageHeight, item,
                                                     naturalW, naturalH, /*bothSides=*/true);
        if (match) {
            found = &p;
            break;
        }
    }
    std::string fileName;
    if (found) {
        fileName = found->FileName;
    } else {
        engine::TgtPictureBitmap made = PictureToBitmap(item);
        if (made.Bitmap.IsEmpty()) return;
        if (is.OutputImageFormat() == TgtOutputImageFormat::ifPNG) {
            fileName =
                SavePicture(detail::PicturePng(made.Bitmap, made.TransparentColor), "_I.png");
        } else {
            fileName = SavePicture(detail::PictureJpeg(made.Bitmap, is.JPEGQuality), "_I.jpg");
        }
        placements.push_back({item.ImageSettings, fileName, item.Width, item.Height});
    }

    const int angle = item.ImageSettings.Rotation % 360;
    const double pw = is.DrawFrame ? item.Pen.Width : 0;
    const double left = item.X - pw, top = item.Y - pw;
    const double right = item.X + item.Width + pw, bottom = item.Y + item.Height + pw;
    auto rotate = [&] {
        if (angle != 0) rotation_ = {true, static_cast<double>(angle), left, top};
    };
    // The background below the frame, the frame below the picture.
    if (item.Brush.Style != TBrushStyle::bsClear) {
        rotate();
        const TPen none = engine::ClearPen();
        RenderRectangle(none, &item.Brush, left, top, right, bottom);
    }
    if (is.DrawFrame) {
        const engine::TgtFrame& f = item.Frame;
        if (f.DrawLeft) rotate(), RenderLine(item.Pen, left, top, left, bottom);
        if (f.DrawTop) rotate(), RenderLine(item.Pen, left, top, right, top);
        if (f.DrawRight) rotate(), RenderLine(item.Pen, right, top, right, bottom);
        if (f.DrawBottom) rotate(), RenderLine(item.Pen, left, bottom, right, bottom);
    }

    std::string& s = page_;
    s += "<image x=\"";
    AppendNumber(s, item.X);
    s += "\" y=\"";
    AppendNumber(s, item.Y);
    if (angle != 0) {
        s += "\" transform=\"rotate(";
        AppendNumber(s, 360 - angle);
        s += ' ';
        AppendNumber(s, left);
        s += ' ';
        AppendNumber(s, top);
        s += ')';
    }
    // The item's size is the one the frame laid the picture out in; the
    // file holds it at its natural size, so the reader must stretch it.
    s += "\" width=\"";
    AppendNumber(s, item.Width);
    s += "\" height=\"";
    AppendNumber(s, item.Height);
    s += "\" preserveAspectRatio=\"none\" xlink:href=\"";
    detail::AppendXmlUtf8(s, detail::UriPath(fileName), XmlContext::Attribute);
    s += "\" />\r\n";
    Emit();
}

// ---------------------------------------------------------------------------
// Text

const gdi::Font& TgtSVGEngine::ScreenFont(const engine::TFont& font) {
    return doc_->screenFonts.Realised(font, PixelsPerInch());
}

void TgtSVGEngine::AppendLinks(std::string& escaped, std::u16string_view text) {
    // Every marker holds one of these; most runs of code have none.
    if (text.find_first_of(u".@:") == std::u16string_view::npos) return;
    const std::string all = platform::Utf16ToUtf8(text);
    const std::string bytes(platform::Trim(all));
    std::size_t searchFrom = 0;
    int pos = 0;
    while (pos >= 0 && static_cast<std::size_t>(pos) < bytes.size()) {
        const std::string raw = engine::FindLink(bytes, pos);
        if (raw.empty() || raw == "\r\n") break;
        std::string link = Unescape(raw);
        if (!link.empty() && std::string_view("&'<>").find(link.back()) != std::string::npos) {
            link.pop_back();
        }
        // The next search starts right after the link, and so does the next
        // replacement: a link met twice must not be found again inside the
        // anchor just made.
        pos += static_cast<int>(raw.size());
        if (link.empty()) continue;
        const auto at = escaped.find(link, searchFrom);
        if (at == std::string::npos) continue;
        std::string anchor = "<a xlink:href=\"";
        detail::AppendXmlUtf8(anchor, LinkTarget(link), XmlContext::Attribute);
        anchor += "\">";
        anchor += link;
        anchor += "</a>";
        escaped.replace(at, link.size(), anchor);
        searchFrom = at + anchor.size();
    }
}

namespace {

// Where each character of a run goes: the page was laid out with whole-pixel
// advances (the metafile's, or the font's as GDI rounds them), while a reader
// draws the same face at its fractional advances; a run of code would
// shrink and leave gaps before the next run. One x per character keeps
// every character where the layout put it. A run of one character needs
// only its start.
void AppendCharacterPositions(std::string& out, const engine::TgtTextItem& item,
                              std::u16string_view text, const gdi::Font& font) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++characters) platform::DecodeUtf16(text, i);
    if (characters <= 1) {
        AppendNumber(out, item.X);
        return;
    }
    const bool own = item.CharAdvances.size() == text.size();
    double x = item.X;
    for (std::size_t i = 0; i < text.size();) {
        if (i > 0) out += ' ';
        detail::AppendShortNumber(out, x);
        const std::size_t at = i;
        const char32_t c = platform::DecodeUtf16(text, i);
        if (own) {
            for (std::size_t k = at; k < i; ++k) x += item.CharAdvances[k];
        } else {
            x += font.CharAdvance(c);
        }
    }
}

}  // namespace

void TgtSVGEngine::RenderText(const engine::TgtTextItem& item) {
    std::u16string text = item.Lines.empty() ? std::u16string() : item.Lines.front();
    if (text.find(u"<%") != std::u16string::npos) text = ExpandVariables(text, true);
    if (text.ends_with(u"\r\n")) text.resize(text.size() - 2);

    const engine::TFont& font = item.Font;
    const gdi::Font& screenFont = ScreenFont(font);
    const gdi::Size extent = screenFont.GetTextExtent(text);

    // The background, filled or not, always comes first.
    const int angle = item.Rotation % 360;
    if (angle != 0) rotation_ = {true, static_cast<double>(angle), item.X, item.Y};
    RenderRectangle(engine::ClearPen(), &item.Brush, item.X, item.Y, item.X + extent.cx,
                    item.Y + extent.cy);

    std::string& s = page_;
    s += "<text x=\"";
    AppendCharacterPositions(s, item, text, screenFont);
    s += "\" y=\"";
    // Metafile text stands with its top at Y and its baseline the font's
    // ascent below it.
    const double em = -font.Height();
    AppendNumber(s, item.Y + (item.FromMetafile ? screenFont.Metrics().tmAscent : em));
    if (angle != 0) {
        s += "\" transform=\"rotate(";
        AppendNumber(s, 360 - angle);
        s += ' ';
        AppendNumber(s, item.X);
        s += ' ';
        AppendNumber(s, item.Y);
        s += ')';
    }
    // Runs keep their blanks: the page's xml:space="default" would fold
    // the indentation of a line of code.
    s += "\" xml:space=\"preserve\" style=\"";
    if (font.Style.Has(platform::FontStyle::Italic)) s += "font-style: italic; ";
    if (font.Style.Has(platform::FontStyle::Bold)) s += "font-weight: bold; ";
    s += "font-family: ";
    AppendFamily(s, font.Name);
    s += ", ";
    s += GenericFamily(screenFont);
    s += "; font-size: ";
    AppendInt(s, static_cast<long long>(em));
    s += "px";
    const bool underline = font.Style.Has(platform::FontStyle::Underline);
    const bool strike = font.Style.Has(platform::FontStyle::StrikeOut);
    if (underline || strike) {
        s += "; text-decoration:";
        if (underline) s += " underline";
        if (strike) s += " line-through";
    }
    s += "; fill: ";
    AppendColor(s, font.Color);
    s += "\">";
    if (PlainSheetPreferences().ActiveHyperLinks) {
        std::string escaped;
        AppendText(escaped, text);
        AppendLinks(escaped, text);
        s += escaped;
    } else {
        AppendText(s, text);
    }
    s += "</text>\r\n";
    Emit();
}

}  // namespace lumetra::image
