/*
 * Turns the engine's render calls into a PDF file. BeginDocument opens the sink and writes the
 * header. Each BeginPage reserves numbers for the page, its content stream and that stream's
 * length; render methods then append operators to PageContent's buffer, while image objects go
 * into a per-page side buffer. EndPage parks the finished page as pending, optionally deflating it
 * on another thread, and FlushPendingPage writes it out before anything else enters the file.
 * EndDocument writes the remaining objects: outlines, the page tree (object 2), the shared
 * resources (5), the procedure set (4), patterns, fonts, the encryption dictionary, the
 * information dictionary (3) and the trailer, with the catalog (1) written earlier in BeginBody.
 */
#include "pdf/pdf_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <numbers>
#include <set>

#include "engine/find_link.h"
#include "engine/screen_fonts.h"
#include "pdf/detail/ccitt.h"
#include "pdf/detail/image_data.h"
#include "platform/codepage.h"
#include "platform/gdi/font_system.h"
#include "platform/gdi/log_font.h"

namespace lumetra::pdf {

using engine::TBrush;
using engine::TBrushStyle;
using engine::TgtImageItem;
using engine::TgtOutputImageFormat;
using engine::TPen;

namespace {

// Written once at the start of each document, in BeginDocument, before any object.
constexpr std::string_view kHeader = "%PDF-1.4\r\n%\xE2\xE3\xCF\xD3\r\n";

// Reinterprets the characters as bytes without copying, so the span is only valid while the viewed
// string's storage lives.
std::span<const std::uint8_t> Bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The transition entries of a page.
std::string_view TransitionEffectText(TgtTransitionEffect effect) {
    // Each case gives the /S transition style followed by its direction entries; GetPageText
    // appends the result directly after "/S".
    switch (effect) {
        case TgtTransitionEffect::teNone:
            return "/R";
        case TgtTransitionEffect::teSplitHorizontalInward:
            return "/Split/Dm/H/M/I";
        case TgtTransitionEffect::teSplitHorizontalOutward:
            return "/Split/Dm/H/M/O";
        case TgtTransitionEffect::teSplitVerticalInward:
            return "/Split/Dm/V/M/I";
        case TgtTransitionEffect::teSplitVerticalOutward:
            return "/Split/Dm/V/M/O";
        case TgtTransitionEffect::teBlindsHorizontal:
            return "/Blinds/Dm/H";
        case TgtTransitionEffect::teBlindsVertical:
            return "/Blinds/Dm/V";
        case TgtTransitionEffect::teBoxInward:
            return "/Box/M/I";
        case TgtTransitionEffect::teBoxOutward:
            return "/Box/M/O";
        case TgtTransitionEffect::teWipeLeftToRight:
            return "/Wipe/Di 0";
        case TgtTransitionEffect::teWipeBottomToTop:
            return "/Wipe/Di 90";
        case TgtTransitionEffect::teWipeRightToLeft:
            return "/Wipe/Di 180";
        case TgtTransitionEffect::teWipeTopToBottom:
            return "/Wipe/Di 270";
        case TgtTransitionEffect::teDissolve:
            return "/Dissolve";
        case TgtTransitionEffect::teGlitterLeftToRight:
            return "/Glitter/Di 0";
        case TgtTransitionEffect::teGlitterTopToBottom:
            return "/Glitter/Di 270";
        case TgtTransitionEffect::teGlitterTopLeftToBottomRight:
            return "/Glitter/Di 315";
    }
    // Reached only by an enum value the switch does not list; such a value gets the plain replace
    // transition.
    return "/R";
}

// The tiling pattern of each hatched brush: its resource name and cell.
struct Hatch {
    // The brush style that PatternName looks up.
    TBrushStyle style;
    // The pattern's resource name, which is also its key in Document::patterns.
    std::string_view name;
    // The content stream of one tile, drawn inside the 5 by 5 box that WritePatterns declares for
    // hatches.
    std::string_view cell;
};
// PatternName searches this table by style and HatchCell searches it by name, so each style and
// each name must appear only once.
constexpr Hatch kHatches[] = {
    {TBrushStyle::bsHorizontal, "PH", "2 J 2 j 0.3 w 0 2.5 m 5 2.5 l S"},
    {TBrushStyle::bsVertical, "PV", "2 J 2 j 0.3 w 2.5 0 m 2.5 5 l S"},
    {TBrushStyle::bsFDiagonal, "PFD", "2 J 2 j 0.3 w 0 2.5 m 2.5 0 l 5 2.5 m 2.5 5 l S"},
    {TBrushStyle::bsBDiagonal, "PBD", "2 J 2 j 0.3 w 0 2.5 m 2.5 5 l 2.5 0 m 5 2.5 l S"},
    {TBrushStyle::bsCross, "PC", "2 J 2 j 0.3 w 0 2.5 m 5 2.5 l 2.5 0 m 2.5 5 l S"},
    {TBrushStyle::bsDiagCross, "PDC", "2 J 2 j 0.3 w 2.5 0 m 5 2.5 l 2.5 5 l 0 2.5 l s"},
};

// A linear search by name. Any name not in the table, such as the background's "PI", gets an empty
// view; WritePatterns builds that cell itself.
std::string_view HatchCell(std::string_view name) {
    for (const Hatch& h : kHatches) {
        if (h.name == name) return h.cell;
    }
    return {};
}

// RenderText sends any other charset to the composite font form, whatever the text holds.
bool IsWesternCharset(int charset) {
    return charset == gdi::ANSI_CHARSET || charset == gdi::SYMBOL_CHARSET ||
           charset == gdi::DEFAULT_CHARSET;
}

// Windows-1252 bytes of a text; false when a character has no byte there.
bool ToCp1252(std::u16string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    bool all = true;
    // DecodeUtf16 moves i past the one or two code units it read, because the loop has no
    // increment of its own.
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = platform::DecodeUtf16(text, i);
        // ASCII passes through unchanged. Other code points go through CodePointToCp1252, which
        // gives a negative value when the code page has no byte for them.
        const int b = c < 0x80 ? static_cast<int>(c) : platform::CodePointToCp1252(c);
        // An unmapped character such as a CJK ideograph becomes '?' and makes the result false, so
        // out always holds one byte per code point.
        if (b < 0) {
            all = false;
            out += '?';
        } else {
            out += static_cast<char>(b);
        }
    }
    return all;
}

// Only the first line of a text item is drawn; an item with no lines draws an empty string.
std::u16string FirstLine(const engine::TgtTextItem& item) {
    return item.Lines.empty() ? std::u16string() : item.Lines.front();
}

}  // namespace

// Produces "D:YYYYMMDDHHmmSS" followed by a sign and "HH'mm'". tm_year counts from 1900 and tm_mon
// from zero, hence the additions. For example, an offset of -330 minutes gives "-05'30'".
std::string FormatPDFDate(const std::tm& local, int offsetMinutes) {
    char buf[64];
    const int sign = offsetMinutes < 0 ? -1 : 1;
    const int magnitude = std::abs(offsetMinutes);
    std::snprintf(buf, sizeof buf, "D:%04d%02d%02d%02d%02d%02d%c%02d'%02d'", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  sign < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return buf;
}

// A rendered page whose objects are not in the file yet.
struct TgtCustomPDFEngine::PendingPage {
    int pageObject = 0;
    // The finished page dictionary; it is built at EndPage, after the annotations and thumbnail
    // are known.
    std::string pageText;
    int contentNumber = 0;
    int lengthNumber = 0;
    // Shared so the deflate task can keep reading the content while this struct is moved into and
    // out of Document::pending.
    std::shared_ptr<std::string> content;
    // Valid only when compression was enabled at EndPage; FlushPendingPage checks valid() to
    // choose between the deflated bytes and the raw content.
    std::future<std::vector<std::uint8_t>> compressed;  // when compression is on
    // The page's image objects, already serialised. Their offsets are relative to the start of
    // this buffer until the flush turns them into file offsets.
    std::string side;
    std::vector<std::pair<std::size_t, int>> sideOffsets;
};

// Everything one document holds between BeginDocument and EndDocument.
struct TgtCustomPDFEngine::Document {
    std::string date;
    std::unique_ptr<TgtPDFEncryption> encryption;
    // Slot 0 and the slots of pages that were never rendered stay empty. The page tree and the
    // outlines skip them.
    std::vector<std::optional<PageInfo>> pages;  // index: page number
    std::vector<std::unique_ptr<TgtPDFFont>> fonts;
    // image index -> placements
    std::map<int, std::vector<ImagePlacement>> images;
    std::vector<std::pair<std::string, int>> imageStreams;  // name, number
    // Holds the names from both images and imageStreams, so every XObject resource name in object
    // 5 is distinct.
    std::set<std::string> imageNames;
    // This order is both the order of /Pattern entries in the resources and the order in which
    // WritePatterns writes the objects.
    std::vector<std::pair<std::string, int>> patterns;  // in registration order
    engine::ScreenFontCache screenFonts;
    bool catalogWritten = false;
    // Reserved in GetCatalogText only when the TOC has items; WriteOutlines fills it in at the end
    // of the document.
    int outlineRoot = 0;
    int backgroundImage = 0;  // the XObject "Img0"; 0: none
    // The background picture's rectangle in points, kept for the PI pattern written in
    // WritePatterns.
    double bgW = 0, bgH = 0, bgX = 0, bgY = 0;
    // Reserved only in WriteEncryptDictionary, near the end; GetTrailerText reads it afterwards.
    int encryptDict = 0;
    std::unique_ptr<TgtThumbnails> thumbnails;

    // The page being written.
    int pageNumber = 0;
    // The content and length numbers are reserved in BeginPage and written when the page is
    // flushed.
    int contentNumber = 0;
    int lengthNumber = 0;
    std::string side;                                      // objects made while rendering
    std::vector<std::pair<std::size_t, int>> sideOffsets;  // relative offset, number
    std::vector<int> annotations;
    int thumbnail = 0;  // the image object of the page's /Thumb; 0: none

    std::optional<PendingPage> pending;
    // The buffer of the last flushed page. EndPage swaps it in as the next page's content buffer
    // so its capacity is reused.
    std::string spare;  // a content buffer to reuse
};

// s72_ converts engine pixels to points; at 96 pixels per inch it is 0.75. PageContent calls
// PatternName for hatched brushes, so a pattern is registered only once a brush actually uses it.
TgtCustomPDFEngine::TgtCustomPDFEngine()
    : engine::TgtCustomPlainsheetEngine(std::make_unique<TgtPDFPreferences>()),
      s72_(72.0 / PixelsPerInch()),
      content_([this](TBrushStyle style) { return PatternName(style); }) {
    SetFileExtension("pdf");
    SetFileDescription("Adobe PDF Files");
    SetCapabilities({engine::TgtCapability::Text, engine::TgtCapability::Images,
                     engine::TgtCapability::Shapes, engine::TgtCapability::WriterScalesPictures,
                     engine::TgtCapability::MetafileAtInputResolution});
}

TgtCustomPDFEngine::~TgtCustomPDFEngine() = default;

// Only BMP, JPEG and the two CCITT fax formats can be written. Any other format is refused and the
// reason is put in message.
bool TgtCustomPDFEngine::SupportsImageFormat(TgtOutputImageFormat format, std::string& message) {
    switch (format) {
        case TgtOutputImageFormat::ifBMP:
        case TgtOutputImageFormat::ifJPEG:
        case TgtOutputImageFormat::ifCCITT3:
        case TgtOutputImageFormat::ifCCITT4:
            return true;
        default:
            message = "The PDF Engine does not support image format";
            return false;
    }
}

// The base class does the drawing. A thumbnail recording is added only while a document is open
// and thumbnails are wanted for it.
void TgtCustomPDFEngine::ProcessMetafile(std::span<const std::uint8_t> emf, double x, double y) {
    engine::TgtCustomPlainsheetEngine::ProcessMetafile(emf, x, y);
    if (!DocumentInProgress() || !doc_ || !doc_->thumbnails->Wanted()) return;
    // Where the metafile processor puts the metafile's origin.
    doc_->thumbnails->Record(CurrentPage(), CurrentBand(), emf, x + DrawingArea().Left,
                             y + DrawingArea().Top);
}

// ---------------------------------------------------------------------------
// Document structure

void TgtCustomPDFEngine::BeginDocument() {
    // The base class runs first, then any output file kept from an earlier document is released.
    engine::TgtCustomPlainsheetEngine::BeginDocument();
    engine::OutputSink* sink = nullptr;
    output_.reset();
    // The user's stream is used only when the preferences ask for it and one is set. Otherwise the
    // engine creates its own file, owns it, and commits it at the end.
    if (Preferences().OutputToUserStream && UserStream) {
        sink = UserStream;
    } else {
        output_ = CreateOutputFile(OutputFilePath());
        sink = output_.get();
    }
    file_ = std::make_unique<PdfFile>(*sink, Compression);
    // PdfFile calls back into the engine to encrypt. Until BeginBody creates the key,
    // EncryptStream and EncryptString leave data unchanged.
    file_->SetEncryptionHooks(
        [this](std::vector<std::uint8_t>& data, int number) { EncryptStream(data, number); },
        [this](std::string_view text, int number) { return EncryptString(text, number); });
    doc_ = std::make_unique<Document>();
    {
        const TgtViewerPreferences& v = ViewerPreferences;
        TgtThumbnails::Options thumbs;
        thumbs.Requests = Thumbnails;
        // Every page gets a thumbnail when the viewer opens with thumbnails shown, either directly
        // or as the mode it uses after leaving full screen.
        thumbs.DefaultForEveryPage =
            v.PageMode == TgtPageMode::pmUseThumbs ||
            (v.PageMode == TgtPageMode::pmFullScreen &&
             v.NonFullScreenPageMode == TgtNonFullScreenPageMode::nfspmUseThumbs);
        thumbs.Background = engine::ToColorRef(BackgroundColor);
        thumbs.PixelsPerInch = PixelsPerInch();
        thumbs.Compression = Compression;
        doc_->thumbnails = std::make_unique<TgtThumbnails>(std::move(thumbs));
    }

    // The local time with its real offset from UTC (daylight saving
    // included, so the date names the moment the clock showed).
    const std::tm local = Clock.Calendar();
    // tm_gmtoff is in seconds east of UTC, so dividing by 60 gives minutes; for example, 3600
    // becomes 60 and is formatted as "+01'00'".
    doc_->date = FormatPDFDate(local, static_cast<int>(local.tm_gmtoff / 60));

    // The header must precede every object, since object offsets are counted from the file's
    // start.
    file_->Write(kHeader);
}

// Builds the body of object 1. The page tree is always object 2.
std::string TgtCustomPDFEngine::GetCatalogText() {
    std::string s = "/Type/Catalog/Pages 2 0 R";
    const auto* toc = TOCItems();
    if (toc && !toc->empty()) {
        // The outline root number is reserved here, while the catalog is written, so the catalog
        // can refer to an object that WriteOutlines only writes at the end.
        doc_->outlineRoot = file_->NextObjectNumber();
        s += "/Outlines " + PdfFile::Ref(doc_->outlineRoot);
    }
    // Both tables are indexed by the enum's integer value, so their order must follow the
    // declaration order of TgtPageMode and of the page layout enum.
    static constexpr std::string_view kModes[] = {"/UseNone", "/UseOutlines", "/UseThumbs",
                                                  "/FullScreen"};
    static constexpr std::string_view kLayouts[] = {"/SinglePage", "/OneColumn", "/TwoColumnLeft",
                                                    "/TwoColumnRight"};
    const TgtViewerPreferences& v = ViewerPreferences;
    s += "/PageMode";
    s += kModes[static_cast<int>(v.PageMode)];
    s += "/PageLayout";
    s += kLayouts[static_cast<int>(v.PageLayout)];
    s += "/ViewerPreferences <<";
    if (v.CenterWindow) s += "/CenterWindow true";
    if (v.FitWindow) s += "/FitWindow true";
    if (v.HideWindowUI) s += "/HideWindowUI true";
    if (v.HideMenuBar) s += "/HideMenubar true";
    if (v.HideToolBar) s += "/HideToolbar true";
    // /NonFullScreenPageMode is written only in full-screen mode, the one case where the viewer
    // needs a mode to return to.
    if (v.PageMode == TgtPageMode::pmFullScreen) {
        s += "/NonFullScreenPageMode";
        s += kModes[static_cast<int>(v.NonFullScreenPageMode)];
    }
    s += " >>";
    return s;
}

// The document's key (its file identifier and the passwords) and its
// catalog, object 1, once per document: before the first page, or at the end
// of a document none of whose pages was rendered.
void TgtCustomPDFEngine::BeginBody() {
    // BeginPage calls this for every page and EndDocument once more, so both steps are guarded to
    // run only once per document.
    Document& d = *doc_;
    if (!d.encryption) {
        // When no identifier name is given, the file name plus extension stands in for it; the
        // document date also goes into the key.
        d.encryption = std::make_unique<TgtPDFEncryption>(
            IdentifierName.empty() ? FileName() + FileExtension() : IdentifierName, Encryption,
            d.date);
    }
    if (!d.catalogWritten) {
        file_->WriteObject(GetCatalogText() + "\r\n", 1);
        d.catalogWritten = true;
    }
}

// Must run before any render call for the page, because it reserves the page's object numbers and
// opens its content buffer.
void TgtCustomPDFEngine::BeginPage() {
    engine::TgtCustomPlainsheetEngine::BeginPage();
    Document& d = *doc_;
    const int number = CurrentPage();
    // Annotations and thumbnail belong to one page, so they are reset here; GetPageText reads them
    // at EndPage.
    d.annotations.clear();
    d.thumbnail = 0;

    BeginBody();

    const engine::TgtPageSettings& settings = CurrentPageItem()->Settings;
    PageInfo info;
    // Three numbers are reserved in order (page, content, length), so a page's objects take
    // consecutive numbers unless the catalog or outline root came first.
    info.ObjectNumber = file_->NextObjectNumber();
    // Pixels become points; for example, 816 pixels at 96 pixels per inch give 612 points.
    info.Width = settings.WidthPx() * s72_;
    info.Height = settings.HeightPx() * s72_;
    // The vector grows so that the page number is its index; skipped numbers leave empty slots.
    if (static_cast<int>(d.pages.size()) <= number)
        d.pages.resize(static_cast<std::size_t>(number) + 1);
    d.pages[static_cast<std::size_t>(number)] = info;
    d.pageNumber = number;
    d.contentNumber = file_->NextObjectNumber();
    d.lengthNumber = file_->NextObjectNumber();

    const double ppi = PixelsPerInch();
    PageGeometry g;
    g.S72 = s72_;
    // Coordinates arrive at the input resolution. Drawing uses the input-to-engine ratio, and the
    // cm written below scales back by the inverse. For example, with input at 300 and the engine
    // at 96 pixels per inch, XScale is 0.75 × 300 / 96 = 2.34375 and the cm factor is 0.32, which
    // together give 0.75.
    g.XScale = s72_ * InputXRes() / ppi;
    g.YScale = s72_ * InputYRes() / ppi;
    // The page height in the scaled space, used to flip y, since PDF's origin is at the bottom
    // left. For example, 792 points × 300 / 96 gives 2475.
    g.YOrigin = info.Height * InputYRes() / ppi;
    content_.BeginPage(g);
    d.side.clear();
    d.sideOffsets.clear();

    std::string& c = content_.Buffer();
    // This q is closed by the "Q" EndPage appends, so the scaling applies to everything the page
    // draws, background included.
    c += "q ";
    AppendPDFNumber(c, ppi / InputXRes());
    c += " 0 0 ";
    AppendPDFNumber(c, ppi / InputYRes());
    c += " 0 0 cm\r\n";
    AppendBackground();
}

// Paints the page's background colour over the whole media box, then the background picture
// through the PI pattern, all inside its own q/Q.
void TgtCustomPDFEngine::AppendBackground() {
    Document& d = *doc_;
    const PageInfo& page = *d.pages[static_cast<std::size_t>(d.pageNumber)];
    const double w = page.Width, h = page.Height;
    std::string& c = content_.Buffer();
    c += "\r\nq\r\n";
    AppendPDFColor(c, BackgroundColor);
    c += " rg n 0.0000 0.0000 ";
    AppendPDFNumbers(c, {w, h});
    c += " re f \r\n";

    // Only a bitmap background is drawn; other graphic kinds yield no picture and leave just the
    // colour.
    const gdi::Bitmap* picture =
        BackgroundImage ? BackgroundImage->AsBitmap() : nullptr;  // bitmaps only
    if (picture && !picture->IsEmpty()) {
        // The picture's XObject is written once per document. Later pages only fill with the PI
        // pattern, which refers back to it.
        if (d.pageNumber == 1 || d.backgroundImage == 0) {
            if (d.backgroundImage == 0) {
                const double pw = picture->Width(), ph = picture->Height();
                double x = 0, y = 0, bw = pw, bh = ph;
                using D = engine::TgtBackgroundDisplayType;
                const D type = BackgroundImageDisplayType;
                // Tiling places the cell at the origin at the picture's own size; the fill below
                // then covers the whole page, so the pattern repeats.
                if (type == D::dtTile) {
                    bw = pw;
                    bh = ph;
                } else {
                    if (type == D::dtTopCenter || type == D::dtCenter ||
                        type == D::dtBottomCenter) {
                        // Centred horizontally: for example, a 612-point page and a 200-point
                        // picture give x = 206. Left-hand positions keep x at 0.
                        x = w / 2 - pw / 2;
                    } else if (type == D::dtTopRight || type == D::dtCenterRight ||
                               type == D::dtBottomRight) {
                        x = w - pw;
                    }
                    if (type == D::dtTopLeft || type == D::dtTopCenter || type == D::dtTopRight) {
                        // PDF's y axis points up, so top positions put the picture's bottom at h -
                        // ph. Bottom positions keep y at 0.
                        y = h - ph;
                    } else if (type == D::dtCenterLeft || type == D::dtCenter ||
                               type == D::dtCenterRight) {
                        y = h / 2 - ph / 2;
                    }
                }
                d.bgW = bw;
                d.bgH = bh;
                d.bgX = x;
                d.bgY = y;
                WriteBackgroundImage(*picture);
            }
        }
        // The CSP colour space and the PI pattern are declared in the shared resources at
        // EndDocument, because the background image exists there.
        c += "/CSP cs /PI scn n ";
        if (BackgroundImageDisplayType == engine::TgtBackgroundDisplayType::dtTile) {
            c += "0.0000 0.0000 ";
            AppendPDFNumbers(c, {w, h});
        } else {
            // Non-tiled pictures fill only their own rectangle, so the pattern shows a single
            // copy.
            AppendPDFNumbers(c, {d.bgX, d.bgY, d.bgW, d.bgH});
        }
        c += " re f";
    }
    c += "\r\nQ";
}

// Appends a complete stream object to the page's side buffer and records its offset relative to
// that buffer. FlushPendingPage turns each offset into a file position. The data must already be
// encrypted with this object's number.
void TgtCustomPDFEngine::AppendSideStream(int number, std::string_view dictionary,
                                          std::span<const std::uint8_t> data) {
    Document& d = *doc_;
    d.sideOffsets.emplace_back(d.side.size(), number);
    d.side += PdfFile::ObjectText(dictionary, number, false);
    d.side += "stream\r\n";
    d.side.append(reinterpret_cast<const char*>(data.data()), data.size());
    d.side += "\r\nendstream\r\nendobj\r\n";
}

void TgtCustomPDFEngine::WriteBackgroundImage(const gdi::Bitmap& bitmap) {
    Document& d = *doc_;
    // The number is taken first because encryption is keyed by the object number, and the XObject
    // must be encrypted under its own number.
    d.backgroundImage = file_->NextObjectNumber();
    std::string filter;
    // The background is always 24-bit RGB: JPEG when the engine's images are
    // JPEG, otherwise deflated samples (a fax-coded background would claim
    // RGB data it does not hold).
    const bool jpeg = ImageSettings().OutputImageFormat() == TgtOutputImageFormat::ifJPEG;
    std::vector<std::uint8_t> data =
        ImageSamples(bitmap, jpeg ? TgtOutputImageFormat::ifJPEG : TgtOutputImageFormat::ifBMP,
                     ImageSettings().JPEGQuality, filter);
    // Encryption runs after the samples are encoded, so /Length below counts the encrypted bytes.
    EncryptStream(data, d.backgroundImage);
    std::string body =
        "/Type/XObject/Subtype/Image/Name/Img0/Width " + std::to_string(bitmap.Width()) +
        "/Height " + std::to_string(bitmap.Height()) + "/BitsPerComponent 8/ColorSpace/DeviceRGB" +
        filter + "/Length " + std::to_string(data.size()) + "\r\n";
    AppendSideStream(d.backgroundImage, body, data);
}

// Every page shares the one resource dictionary, object 5, written at the end of the document.
std::string TgtCustomPDFEngine::GetPageText() {
    const Document& d = *doc_;
    const PageInfo& page = *d.pages[static_cast<std::size_t>(d.pageNumber)];
    std::string s = "/Type/Page/Parent 2 0 R/MediaBox [0 0 ";
    AppendPDFNumbers(s, {page.Width, page.Height});
    s += "]/Resources 5 0 R/Contents " + PdfFile::Ref(d.contentNumber);
    // Link annotations are listed only when hyperlinks are active and the page made at least one.
    if (PlainSheetPreferences().ActiveHyperLinks && !d.annotations.empty()) {
        std::string refs;
        for (int a : d.annotations) refs += ' ' + PdfFile::Ref(a);
        // substr(1) drops the space that precedes the first reference.
        s += "/Annots [" + refs.substr(1) + "]";
    }
    const TgtPresentationMode& p = ViewerPreferences.PresentationMode;
    // The same duration serves as the page's display time (/Dur) and as the transition's length
    // (/D).
    s += "/Dur " + std::to_string(p.Duration) + "/Trans <</Type/Trans/D " +
         std::to_string(p.Duration) + "/S" + std::string(TransitionEffectText(p.TransitionEffect)) +
         " >>";
    if (d.thumbnail) s += "/Thumb " + PdfFile::Ref(d.thumbnail);
    return s;
}

void TgtCustomPDFEngine::EndPage() {
    Document& d = *doc_;
    // The page goes out when the next thing is written to the file (the
    // next page's links or page, or the end of the document). Meanwhile its
    // content is deflated on another core while the next page is rendered;
    // the file's bytes are the same as if it were written here.
    FlushPendingPage();
    // Closes PageContent's open state, then appends the "Q" that matches the "q" from BeginPage.
    content_.FinishPage();
    std::string& c = content_.Buffer();
    c += "\r\nQ\r\n";

    const PageInfo& info = *d.pages[static_cast<std::size_t>(d.pageNumber)];
    // The thumbnail gets the page size in engine pixels (points divided by s72_). It returns the
    // thumbnail's image object number, or 0 when there is none, and must run before GetPageText so
    // /Thumb appears.
    d.thumbnail =
        d.thumbnails->PageEnded(d.pageNumber, info.Width / s72_, info.Height / s72_, *file_);

    PendingPage page;
    page.pageObject = info.ObjectNumber;
    page.pageText = GetPageText() + "\r\n";
    page.contentNumber = d.contentNumber;
    page.lengthNumber = d.lengthNumber;
    // The content moves into a shared string, so a deflate task can read it without a copy while
    // the engine keeps rendering.
    page.content = std::make_shared<std::string>(std::move(c));
    // The next page writes into the spare buffer of an earlier page, cleared but keeping its
    // capacity.
    c = std::move(d.spare);
    c.clear();
    if (Compression.Enabled) {
        // With DeflateAside the deflate starts now on another thread; otherwise it is deferred and
        // runs on this thread at get() in FlushPendingPage. Either way it yields the same bytes.
        page.compressed = std::async(DeflateAside ? std::launch::async : std::launch::deferred,
                                     [content = page.content, level = Compression.Level] {
                                         return Deflate(Bytes(*content), level);
                                     });
    }
    page.side = std::move(d.side);
    page.sideOffsets = std::move(d.sideOffsets);
    // Cleared after the move, because a moved-from string and vector are only left valid, not
    // empty.
    d.side.clear();
    d.sideOffsets.clear();
    d.pending = std::move(page);
    // The base class's EndPage runs last, after this page's state is parked.
    engine::TgtCustomPlainsheetEngine::EndPage();
}

// Writes the pending page in a fixed order: page object, content stream dictionary, stream data,
// then the length object once the final size is known. After that come the page's side objects.
// Does nothing when no page is pending.
void TgtCustomPDFEngine::FlushPendingPage() {
    Document& d = *doc_;
    if (!d.pending) return;
    PendingPage page = std::move(*d.pending);
    d.pending.reset();
    file_->WriteObject(page.pageText, page.pageObject);
    // /Length is an indirect reference, because the length object can only be written after the
    // stream.
    std::string dict = "/Length " + PdfFile::Ref(page.lengthNumber);
    if (Compression.Enabled) dict += "/Filter /FlateDecode";
    dict += "\r\n";
    file_->WriteObject(dict, page.contentNumber, false);
    // get() waits for the deflate task, or runs it now when it was deferred. Without compression,
    // the raw content is copied into bytes.
    std::vector<std::uint8_t> data =
        page.compressed.valid()
            ? page.compressed.get()
            : std::vector<std::uint8_t>(page.content->begin(), page.content->end());
    // Encryption comes after compression, so the stream decrypts and then inflates.
    EncryptStream(data, page.contentNumber);
    file_->WriteStream(data);
    file_->WriteObject(std::to_string(data.size()), page.lengthNumber);
    // The buffer serves the page after next (it keeps its capacity).
    d.spare = std::move(*page.content);

    // Side offsets become absolute: for example, a file size of 10000 and a relative offset of 250
    // give 10250. They are recorded before the bytes are written, for the cross-reference table.
    const std::uint64_t base = file_->Size();
    for (const auto& [offset, number] : page.sideOffsets)
        file_->RecordOffset(number, base + offset);
    file_->Write(page.side);
}

void TgtCustomPDFEngine::EndDocument() {
    // The pending last page is written after the base class ends the document and before any
    // end-of-document object.
    engine::TgtCustomPlainsheetEngine::EndDocument();
    FlushPendingPage();
    Document& d = *doc_;
    // A document none of whose pages was rendered still gets its catalog
    // (and an empty page tree), so the file stays a valid PDF.
    BeginBody();
    // Thumbnails and outlines are written before the page tree. Outlines need the page object
    // numbers already in d.pages.
    d.thumbnails->Write(*file_);
    WriteOutlines();

    // Pages tree.
    std::string kids;
    int count = 0;
    for (const auto& page : d.pages) {
        if (!page) continue;
        if (count++) kids += ' ';
        kids += PdfFile::Ref(page->ObjectNumber);
    }
    file_->WriteObject("/Type/Pages/Count " + std::to_string(count) + "/Kids [" + kids + "]\r\n",
                       2);

    // The PI pattern gets its number only now, so it is always the last pattern and WritePatterns
    // writes it after the hatches.
    if (d.backgroundImage) d.patterns.emplace_back("PI", file_->NextObjectNumber());

    // The one resource dictionary of every page.
    std::string res;
    if (!d.patterns.empty()) {
        // CSP (pattern over RGB) is declared whenever any pattern exists. Hatches and PI both fill
        // through it.
        res += "/ColorSpace <</CSP [/Pattern /DeviceRGB]>>\r\n/Pattern <<";
        for (const auto& [name, number] : d.patterns)
            res += "/" + name + " " + PdfFile::Ref(number);
        res += ">>\r\n";
    }
    if (!d.fonts.empty()) {
        res += "/Font <<";
        // The position in d.fonts is the font's resource name: /F0, /F1 and so on, the same index
        // RenderText passes as fontIndex.
        for (std::size_t i = 0; i < d.fonts.size(); ++i) {
            res += "/F" + std::to_string(i) + " " + PdfFile::Ref(d.fonts[i]->ObjectNumber()) + " ";
        }
        res += ">>\r\n";
    }
    res += "/ProcSet 4 0 R";
    // Lists every image placement, every image stream and the background picture; the section is
    // omitted when there are none.
    if (!d.images.empty() || !d.imageStreams.empty() || d.backgroundImage) {
        res += "/XObject <<";
        for (const auto& [index, placements] : d.images) {
            for (const ImagePlacement& p : placements) {
                res += "/" + p.Name + " " + PdfFile::Ref(p.ObjectNumber);
            }
        }
        for (const auto& [name, number] : d.imageStreams)
            res += "/" + name + " " + PdfFile::Ref(number);
        if (d.backgroundImage) res += " /Img0 " + PdfFile::Ref(d.backgroundImage);
        res += " >>";
    }
    res += "\r\n";
    file_->WriteObject(res, 5);

    // The procedure set names /Text and /ImageC only when those kinds of item are rendered.
    std::string procSet = "[/PDF";
    if (ItemsToRender.Has(engine::TgtItemsToRenderKind::irText)) procSet += " /Text";
    if (ItemsToRender.Has(engine::TgtItemsToRenderKind::irImage)) procSet += " /ImageC";
    procSet += "]";
    file_->WriteObject(procSet, 4);

    WritePatterns();
    WriteFonts();
    // The encryption dictionary gets its number here, just before the trailer that refers to it.
    WriteEncryptDictionary();
    WriteInformation();
    file_->WriteCrossReferenceAndTrailer(GetTrailerText());

    // The file writer and document state go before the output is committed. A user stream is never
    // committed here; that is left to its owner.
    file_.reset();
    doc_.reset();
    if (output_) {
        output_->Commit();
        output_.reset();
    }
}

void TgtCustomPDFEngine::WriteFonts() {
    TgtFontWriteOptions options;
    // Each font is written with its resource index, so the font object matches the /F name used in
    // page content. The exclusion list is checked per face.
    options.Embedding = PDFPreferences().EmbedTrueTypeFonts;
    options.Encoding = FontEncoding;
    for (std::size_t i = 0; i < doc_->fonts.size(); ++i) {
        TgtPDFFont& font = *doc_->fonts[i];
        options.Excluded = Excluded(font.Font().Name);
        font.Write(*file_, static_cast<int>(i), options);
    }
}

void TgtCustomPDFEngine::WriteInformation() {
    // The information dictionary is always object 3, which the trailer's /Info names.
    const int number = 3;
    // Both dates are the moment BeginDocument read the clock. They are encrypted under object 3
    // and written as hex so any byte survives.
    std::string s = "/CreationDate " + HexString(EncryptString(doc_->date, number)) + "/ModDate " +
                    HexString(EncryptString(doc_->date, number)) + "/Producer " +
                    file_->TextString(kProducer, number);
    const engine::TgtDocInfo& info = DocInfo();
    const std::pair<const char*, const std::u16string*> fields[] = {{"/Author ", &info.Author},
                                                                    {"/Keywords ", &info.Keywords},
                                                                    {"/Creator ", &info.Creator},
                                                                    {"/Title ", &info.Title},
                                                                    {"/Subject ", &info.Subject}};
    for (const auto& [key, value] : fields) {
        // Fields that are empty or hold only spaces and control characters are left out.
        const bool blank =
            std::all_of(value->begin(), value->end(), [](char16_t ch) { return ch <= u' '; });
        if (!blank) s += key + file_->TextString(*value, number);
    }
    s += "\r\n";
    file_->WriteObject(s, number);
}

std::string TgtCustomPDFEngine::GetTrailerText() {
    // /Size is one more than the object count, because object 0, the free-list head, is counted in
    // the cross-reference table.
    std::string s = "/Root 1 0 R/Info 3 0 R/Size " + std::to_string(file_->ObjectCount() + 1);
    if (Encryption.Enabled && doc_->encryption) {
        const std::string id = HexString(doc_->encryption->FileId());
        // The file identifier is repeated as both /ID entries; the key was derived from it in
        // BeginBody.
        s += "/ID [" + id + id + "]/Encrypt " + PdfFile::Ref(doc_->encryptDict);
    }
    return s;
}

void TgtCustomPDFEngine::WriteEncryptDictionary() {
    // Written only when encryption is on and BeginBody has created the key.
    if (!Encryption.Enabled || !doc_->encryption) return;
    doc_->encryptDict = file_->NextObjectNumber();
    file_->WriteObject(doc_->encryption->DictionaryBody(), doc_->encryptDict);
}

// Encrypts in place under the object's number. Data passes unchanged when encryption is off or no
// document or key exists yet.
void TgtCustomPDFEngine::EncryptStream(std::vector<std::uint8_t>& data, int objectNumber) {
    if (!Encryption.Enabled || !doc_ || !doc_->encryption) return;
    doc_->encryption->Encrypt(data, objectNumber);
}

// The whole text is encrypted as passed in: a text that ends in a blank
// (an information value ending in a space) decrypts to exactly what was
// given. Callers trim URIs themselves.
std::string TgtCustomPDFEngine::EncryptString(std::string_view text, int objectNumber) {
    if (!Encryption.Enabled || !doc_ || !doc_->encryption) return std::string(text);
    // The bytes of the copy are encrypted in place; the result may hold any byte value, so callers
    // write it as a hex string.
    std::string out(text);
    doc_->encryption->Encrypt(std::span(reinterpret_cast<std::uint8_t*>(out.data()), out.size()),
                              objectNumber);
    return out;
}

std::vector<std::uint8_t> TgtCustomPDFEngine::EncodeCCITTImage(const gdi::Bitmap&, bool) {
    return {};
}

// ---------------------------------------------------------------------------
// Outlines

void TgtCustomPDFEngine::WriteOutlines() {
    // Writes the outline tree the catalog announced, one object per TOC item plus the root.
    const auto* toc = TOCItems();
    Document& d = *doc_;
    // outlineRoot is 0 when the TOC was empty as the catalog was written. Nothing is written then,
    // even if items arrived later.
    if (!toc || toc->empty() || d.outlineRoot == 0) return;
    const auto& items = *toc;
    const int n = static_cast<int>(items.size());
    // An item whose parent index is negative or out of range hangs at the top level, which is slot
    // n.
    std::vector<std::vector<int>> children(static_cast<std::size_t>(n) + 1);  // [n]: top level
    for (int i = 0; i < n; ++i) {
        const int parent = items[static_cast<std::size_t>(i)].ParentIndex;
        children[static_cast<std::size_t>(parent < 0 || parent >= n ? n : parent)].push_back(i);
    }
    std::vector<int> numbers(static_cast<std::size_t>(n), 0);

    // Numbers: an entry, then its following siblings, then the children of
    // each, depth first; objects are written after their siblings and
    // children.
    std::function<void(const std::vector<int>&, int)> writeLevel =
        [&](const std::vector<int>& level, int parentNumber) {
            // A whole sibling level is numbered before any children, so siblings get consecutive
            // numbers. For example, with root r, top items A and B, and C under A: A is r+1, B is
            // r+2 and C is r+3.
            for (int i : level) numbers[static_cast<std::size_t>(i)] = file_->NextObjectNumber();
            for (int i : level) {
                if (!children[static_cast<std::size_t>(i)].empty()) {
                    writeLevel(children[static_cast<std::size_t>(i)],
                               numbers[static_cast<std::size_t>(i)]);
                }
            }
            // The entries of a level are written only after all their descendants have been
            // written.
            for (std::size_t k = 0; k < level.size(); ++k) {
                const int i = level[k];
                const engine::TgtTOCItem& item = items[static_cast<std::size_t>(i)];
                const int number = numbers[static_cast<std::size_t>(i)];
                std::string s = "/Title " + file_->TextString(item.Title, number);
                if (!item.URL.empty()) {
                    // The URL is trimmed and encrypted under this entry's number.
                    const std::string url(platform::Trim(item.URL));
                    s += "/A <</S /URI /URI" + HexString(EncryptString(url, number)) + " >>";
                } else if (item.PageNo > 0 && item.PageNo < static_cast<int>(d.pages.size()) &&
                           d.pages[static_cast<std::size_t>(item.PageNo)]) {
                    const PageInfo& page = *d.pages[static_cast<std::size_t>(item.PageNo)];
                    s += "/Dest [" + PdfFile::Ref(page.ObjectNumber) + " /XYZ ";
                    // X becomes points, and Y is flipped against the page height: with Y at 100
                    // pixels, s72_ of 0.75 and a height of 792, the top is 717.
                    AppendPDFNumbers(s, {item.X * s72_, page.Height - item.Y * s72_});
                    s += " null]";
                }
                s += "/Parent " + PdfFile::Ref(parentNumber);
                if (k > 0)
                    s += "/Prev " + PdfFile::Ref(numbers[static_cast<std::size_t>(level[k - 1])]);
                if (k + 1 < level.size()) {
                    s += "/Next " + PdfFile::Ref(numbers[static_cast<std::size_t>(level[k + 1])]);
                }
                const auto& kids = children[static_cast<std::size_t>(i)];
                if (!kids.empty()) {
                    // A negative /Count shows the children closed. An entry with a negative parent
                    // index shows them open.
                    s += "/First " + PdfFile::Ref(numbers[static_cast<std::size_t>(kids.front())]) +
                         "/Last " + PdfFile::Ref(numbers[static_cast<std::size_t>(kids.back())]) +
                         "/Count " + (item.ParentIndex < 0 ? "" : "-") +
                         std::to_string(kids.size());
                }
                s += "\r\n";
                file_->WriteObject(s, number);
            }
        };
    const auto& top = children[static_cast<std::size_t>(n)];
    // When no item lands at the top level, nothing is written for the tree.
    if (top.empty()) return;
    writeLevel(top, d.outlineRoot);
    file_->WriteObject("/First " + PdfFile::Ref(numbers[static_cast<std::size_t>(top.front())]) +
                           "/Last " + PdfFile::Ref(numbers[static_cast<std::size_t>(top.back())]) +
                           "/Count " + std::to_string(top.size()) + "\r\n",
                       d.outlineRoot);
}

// ---------------------------------------------------------------------------
// Patterns

std::string TgtCustomPDFEngine::PatternName(TBrushStyle style) {
    const auto hatch = std::find_if(std::begin(kHatches), std::end(kHatches),
                                    [&](const Hatch& h) { return h.style == style; });
    if (hatch == std::end(kHatches)) return {};
    std::string name(hatch->name);
    if (!doc_) return name;
    auto& patterns = doc_->patterns;
    if (std::none_of(patterns.begin(), patterns.end(),
                     [&](const auto& p) { return p.first == name; })) {
        patterns.emplace_back(name, file_->NextObjectNumber());
    }
    return name;
}

// Writes each registered pattern under the number PatternName or EndDocument reserved for it.
void TgtCustomPDFEngine::WritePatterns() {
    const Document& d = *doc_;
    for (const auto& [name, number] : d.patterns) {
        std::string dict;
        std::string cell;
        // PI is a coloured tiling pattern: its cell draws Img0, scaled to the background
        // rectangle, with one tile per picture size.
        if (name == "PI") {
            dict =
                "/Type/Pattern/PatternType 1/PaintType 1/Resources << /ProcSet [/PDF /ImageC] "
                "/XObject << /Img0 " +
                PdfFile::Ref(d.backgroundImage) + " >> \r\n>>/TilingType 1/BBox [0 0 ";
            AppendPDFNumbers(dict, {d.bgW, d.bgH});
            dict += "]/Matrix [1 0 0 1 ";
            AppendPDFNumbers(dict, {d.bgX, d.bgY});
            dict += "]/XStep ";
            AppendPDFNumber(dict, d.bgW);
            dict += "/YStep ";
            AppendPDFNumber(dict, d.bgH);
            cell = "\r\nq\r\n";
            AppendPDFNumber(cell, d.bgW);
            cell += " 0 0 ";
            AppendPDFNumber(cell, d.bgH);
            cell += " 0 0 cm\r\n/Img0 Do\r\nQ";
        } else {
            // Hatches are uncoloured (PaintType 2) 5 by 5 tiles, so the colour comes from the scn
            // operand at the place of use.
            dict =
                "/Type /Pattern\r\n/Resources << /ProcSet [/PDF ] >>\r\n/PatternType 1\r\n"
                "/PaintType 2\r\n/TilingType 1\r\n/BBox [0 0 5 5]\r\n/XStep 5\r\n/YStep 5\r\n";
            cell = HatchCell(name);
        }
        std::vector<std::uint8_t> data = file_->Compress(Bytes(cell));
        // The cell is compressed first and then encrypted, like page content.
        EncryptStream(data, number);
        int lengthNumber = 0;
        // With compression on, /Length is indirect and its object follows the stream.
        if (Compression.Enabled) {
            lengthNumber = file_->NextObjectNumber();
            dict += "/Length\r\n" + PdfFile::Ref(lengthNumber) + "/Filter/FlateDecode\r\n";
        } else {
            dict += "/Length " + std::to_string(data.size()) + "\r\n";
        }
        file_->WriteObject(dict, number, false);
        file_->WriteStream(data);
        if (lengthNumber) file_->WriteObject(std::to_string(data.size()), lengthNumber);
    }
}

// ---------------------------------------------------------------------------
// Shapes, paths and clips: PageContent writes them.

void TgtCustomPDFEngine::RenderClip(const engine::TgtClipItem& item) {
    // These methods, down to RenderPolyBezier, pass each item unchanged to PageContent, which
    // appends the operators to the current page's buffer.
    content_.Clip(item);
}
void TgtCustomPDFEngine::RenderPath(const engine::TgtPathItem& item) {
    content_.Path(item);
}
void TgtCustomPDFEngine::RenderPolyPolygon(const engine::TgtPolyPolygonItem& item) {
    content_.PolyPolygon(item);
}
void TgtCustomPDFEngine::RenderEOF(const engine::TgtEOFItem& item) {
    content_.EndOfMetafile(item);
}
void TgtCustomPDFEngine::RenderPolyDraw(const engine::TgtPolyDrawItem& item) {
    content_.PolyDraw(item);
}
void TgtCustomPDFEngine::RenderLine(const TPen& pen, double x1, double y1, double x2, double y2) {
    content_.Line(pen, x1, y1, x2, y2);
}
void TgtCustomPDFEngine::RenderRectangle(const TPen& pen, const TBrush* brush, double x1, double y1,
                                         double x2, double y2) {
    content_.Rectangle(pen, brush, x1, y1, x2, y2);
}
void TgtCustomPDFEngine::RenderRoundRect(const TPen& pen, const TBrush* brush, double x1, double y1,
                                         double x2, double y2, double x3, double y3) {
    content_.RoundRect(pen, brush, x1, y1, x2, y2, x3, y3);
}
void TgtCustomPDFEngine::RenderEllipse(const TPen& pen, const TBrush* brush, double x1, double y1,
                                       double x2, double y2) {
    content_.Ellipse(pen, brush, x1, y1, x2, y2);
}
void TgtCustomPDFEngine::RenderPolygon(std::span<const engine::TgtPoint> points,
                                       const TBrush* brush, const TPen& pen, bool isPolygon) {
    content_.Polygon(points, brush, pen, isPolygon);
}
void TgtCustomPDFEngine::RenderPolyShape(const engine::TgtPolyShapeItem& item, bool isPolygon) {
    content_.PolyShape(item, isPolygon);
}
void TgtCustomPDFEngine::RenderArc(const TPen& pen, double x1, double y1, double x2, double y2,
                                   double x3, double y3, double x4, double y4) {
    content_.Arc(pen, x1, y1, x2, y2, x3, y3, x4, y4);
}
void TgtCustomPDFEngine::RenderPie(const TPen& pen, const TBrush* brush, double x1, double y1,
                                   double x2, double y2, double x3, double y3, double x4,
                                   double y4) {
    content_.Pie(pen, brush, x1, y1, x2, y2, x3, y3, x4, y4);
}
void TgtCustomPDFEngine::RenderChord(const TPen& pen, const TBrush* brush, double x1, double y1,
                                     double x2, double y2, double x3, double y3, double x4,
                                     double y4) {
    content_.Chord(pen, brush, x1, y1, x2, y2, x3, y3, x4, y4);
}
void TgtCustomPDFEngine::RenderPolyBezier(std::span<const engine::TgtPoint> points,
                                          const TPen& pen) {
    content_.PolyBezier(points, pen);
}

// ---------------------------------------------------------------------------
// Images

std::vector<std::uint8_t> TgtCustomPDFEngine::ImageSamples(const gdi::Bitmap& bitmap,
                                                           TgtOutputImageFormat format,
                                                           int jpegQuality, std::string& filter) {
    // Sets filter to the dictionary entry that matches the bytes returned, so the caller can paste
    // it into the image dictionary.
    switch (format) {
        case TgtOutputImageFormat::ifJPEG:
            filter = "/Filter/DCTDecode";
            return EncodeJpeg(bitmap, jpegQuality);
        case TgtOutputImageFormat::ifCCITT3:
        case TgtOutputImageFormat::ifCCITT4:
            filter = "/Filter[/CCITTFaxDecode]";
            return EncodeCCITTImage(bitmap, format == TgtOutputImageFormat::ifCCITT4);
        default: {
            // BMP output is raw RGB samples, deflated at the engine's level when compression is
            // on.
            std::vector<std::uint8_t> rgb = RgbSamples(bitmap);
            if (!Compression.Enabled) {
                filter.clear();
                return rgb;
            }
            filter = "/Filter/FlateDecode";
            return Deflate(rgb, Compression.Level);
        }
    }
}

namespace {

bool SameImageSettings(const engine::TgtImageSettings& a, const engine::TgtImageSettings& b) {
    if (a.OutputImageFormat() != b.OutputImageFormat() ||
        a.ImagePixelFormat != b.ImagePixelFormat || a.SourceDPI != b.SourceDPI ||
        a.SizeBySourceDPI != b.SizeBySourceDPI) {
        return false;
    }
    // JPEG quality counts only when both outputs are JPEG; for other formats it is ignored.
    return a.OutputImageFormat() != TgtOutputImageFormat::ifJPEG || a.JPEGQuality == b.JPEGQuality;
}

}  // namespace

// Returns the XObject name for an image item, reusing an existing object when settings and size
// allow it, or writing a new one into the side buffer. Returns an empty name when there is no
// picture or its bitmap is empty.
std::string TgtCustomPDFEngine::FindOrWriteImage(TgtImageItem& item) {
    Document& d = *doc_;
    const engine::TGraphic* picture = Image(item.ImageIndex);
    if (!picture) return {};
    // operator[] creates an empty placement list on the first use of an image index.
    auto& placements = d.images[item.ImageIndex];
    const double naturalW = picture->Width(), naturalH = picture->Height();
    const engine::TgtImageSettings& s = item.ImageSettings;
    // The first placement whose settings match and whose size serves this item is reused.
    for (const ImagePlacement& p : placements) {
        if (!SameImageSettings(p.Settings, s)) continue;
        // What the object holds does not depend on a stretched item's size
        // (this writer scales pictures itself); a natural size that matches
        // in one side is enough here.
        const bool match = engine::PictureSizeServes(p.Settings, p.Width, p.Height, item, naturalW,
                                                     naturalH, /*bothSides=*/false);
        if (match) return p.Name;
    }

    engine::TgtPictureBitmap made = PictureToBitmap(item);
    if (made.Bitmap.IsEmpty()) return {};
    // The number is reserved before encoding, because the samples are encrypted under it.
    const int number = file_->NextObjectNumber();
    ImagePlacement placement{
        item.ImageSettings,   number, item.Width, item.Height, item.Bounds.Width(),
        item.Bounds.Height(), {}};
    // The name is the image index followed by the placement count. For example, image 1 with 11
    // placements and image 11 with 1 placement both give "Img111", so a "_" is appended until the
    // name is unused.
    std::string name = "Img" + std::to_string(item.ImageIndex) + std::to_string(placements.size());
    // "Img" + image + placement repeats for (1, 11) and (11, 1): keep each
    // name unique.
    while (d.imageNames.contains(name)) name += "_";
    d.imageNames.insert(name);
    placement.Name = name;

    const TgtOutputImageFormat format = item.ImageSettings.OutputImageFormat();
    std::string filter;
    std::vector<std::uint8_t> data =
        ImageSamples(made.Bitmap, format, item.ImageSettings.JPEGQuality, filter);
    EncryptStream(data, number);
    const bool ccitt =
        format == TgtOutputImageFormat::ifCCITT3 || format == TgtOutputImageFormat::ifCCITT4;
    const std::string w = std::to_string(made.Bitmap.Width());
    const std::string h = std::to_string(made.Bitmap.Height());
    std::string dict = "<< /Type/XObject/Subtype/Image/Name/" + name + "/Width " + w + "/Height " +
                       h + "/BitsPerComponent " + (ccitt ? "1" : "8") + filter;
    if (ccitt) {
        // Per CCITTFaxDecode, K 0 selects Group 3 one-dimensional coding and K -1 selects Group 4.
        // Columns and Rows repeat the bitmap's size.
        dict += std::string("/ColorSpace/DeviceGray /DecodeParms [<</K ") +
                (format == TgtOutputImageFormat::ifCCITT3 ? "0" : "-1") + " /Columns " + w +
                " /Rows " + h + " >>]";
    } else {
        dict += "/ColorSpace/DeviceRGB";
    }
    dict += "/Length " + std::to_string(data.size()) + ">>";
    AppendSideStream(number, dict, data);
    placements.push_back(std::move(placement));
    return name;
}

// Appends operators that draw the named XObject into the item's bounds, with an optional frame and
// rotation.
void TgtCustomPDFEngine::AppendImagePlacement(const TgtImageItem& item, const std::string& name) {
    const PageGeometry& g = content_.Geometry();
    double w = g.Width(item.Bounds.Width());
    double h = g.Height(item.Bounds.Height());
    // A zero width or height becomes 1 point, so the scaling matrix stays invertible.
    if (w == 0) w = 1;
    if (h == 0) h = 1;
    const double x = g.X(item.Bounds.Left);
    // PDF places an image from its lower-left corner, so the bottom of the bounds gives y.
    const double y = g.Y(item.Bounds.Bottom);
    // The rotation is reduced modulo 360; a negative value stays negative and turns the other way.
    const int angle = item.ImageSettings.Rotation % 360;
    std::string s;

    // The frame: the picture's rectangle, filled by its brush and outlined
    // by the sides the frame draws.
    if (item.ImageSettings.DrawFrame) {
        const engine::TgtFrame& f = item.Frame;
        // The corners run top-left, top-right, bottom-right, bottom-left, and the side lambda
        // below indexes them in that order.
        const double corners[4][2] = {{x, y + h}, {x + w, y + h}, {x + w, y}, {x, y}};
        auto point = [&](int i) {
            std::string p;
            AppendPDFNumbers(p, {corners[i][0], corners[i][1]});
            return p;
        };
        const std::string path = point(0) + " m " + point(1) + " l " + point(2) + " l " + point(3) +
                                 " l " + point(0) + " l";
        if (item.Brush.Style == TBrushStyle::bsSolid) {
            s += "\r\nq\r\n";
            AppendPDFColor(s, item.Brush.Color);
            s += " rg\r\n" + path + "\r\nf\r\nQ";
        } else if (item.Brush.Style != TBrushStyle::bsClear) {
            s += "\r\nq\r\n";
            content_.AppendFillSetup(s, item.Brush);
            s += "\r\n" + path + " h\r\nf\r\nQ";
        }
        const TPen& pen = f.Pen;
        if (PageContent::PenDraws(pen) && f.Any()) {
            s += "\r\nq\r\n";
            std::string setup;
            content_.AppendStrokeSetup(setup, pen);
            s += setup + "\r\n";
            // With all four sides drawn, the closed path is stroked at once (s). Otherwise each
            // chosen side is a separate segment, stroked with S.
            if (f.DrawLeft && f.DrawTop && f.DrawRight && f.DrawBottom) {
                s += path + " s Q";
            } else {
                auto side = [&](int a, int b) { s += point(a) + " m " + point(b) + " l "; };
                if (f.DrawTop) side(0, 1);
                if (f.DrawRight) side(1, 2);
                if (f.DrawBottom) side(2, 3);
                if (f.DrawLeft) side(3, 0);
                s += "\r\nS\r\nQ";
            }
        }
    }

    // The image occupies the unit square, so w 0 0 h x y cm stretches it onto the bounds.
    if (angle == 0) {
        s += "\r\nq\r\n";
        AppendPDFNumber(s, w);
        s += " 0 0 ";
        AppendPDFNumbers(s, {h, x, y});
        s += " cm\r\n/" + name + " Do\r\nQ";
    } else {
        const double a = angle * std::numbers::pi / 180;
        const double c = std::cos(a), sn = std::sin(a);
        // The picture turns about its top-left corner; its bottom-left
        // corner, where the unit square starts, moves with it.
        const double tx = x + h * sn, ty = y + h - h * c;
        s += "\r\nq 1 0 0 1 ";
        AppendPDFNumbers(s, {tx, ty});
        s += " cm\r";
        AppendPDFNumbers(s, {c, sn, -sn, c});
        s += " 0 0 cm\r";
        AppendPDFNumber(s, w);
        s += " 0.0000 0.0000 ";
        AppendPDFNumber(s, h);
        s += " 0 0 cm\r /" + name + " Do\r\nQ";
    }
    content_.Buffer() += s;
}

void TgtCustomPDFEngine::RenderImage(TgtImageItem& item) {
    // Nothing is drawn when images are not among the items to render, or when FindOrWriteImage
    // gives no name.
    if (!ItemsToRender.Has(engine::TgtItemsToRenderKind::irImage)) return;
    const std::string name = FindOrWriteImage(item);
    if (!name.empty()) AppendImagePlacement(item, name);
}

void TgtCustomPDFEngine::RenderImageStream(engine::TgtImageStream& item) {
    // The stream's bytes are written as JPEG RGB data without re-encoding, with Param1 and Param2
    // as width and height. Each call writes a new object, because streams are never reused.
    if (!ItemsToRender.Has(engine::TgtItemsToRenderKind::irImage) || item.Data.empty()) return;
    Document& d = *doc_;
    const int number = file_->NextObjectNumber();
    // The object number keeps the name apart from the names of image items; the loop covers any
    // remaining clash.
    std::string name = "Img" + std::to_string(number) + "s";
    while (d.imageNames.contains(name)) name += "_";
    d.imageNames.insert(name);
    std::vector<std::uint8_t> data = item.Data;
    EncryptStream(data, number);
    const std::string dict = "<< /Type/XObject/Subtype/Image/Name/" + name + "/Width " +
                             std::to_string(item.Param1) + "/Height " +
                             std::to_string(item.Param2) +
                             "/BitsPerComponent 8/Filter/DCTDecode/ColorSpace/DeviceRGB/Length " +
                             std::to_string(data.size()) + ">>";
    AppendSideStream(number, dict, data);
    d.imageStreams.emplace_back(name, number);
    AppendImagePlacement(item, name);
}

// ---------------------------------------------------------------------------
// Text

const gdi::Font& TgtCustomPDFEngine::ScreenFont(const engine::TFont& font) {
    // Screen fonts are cached per document, so repeated runs in one face reuse the realised font.
    return doc_->screenFonts.Realised(font, PixelsPerInch());
}

// The exclusion list is compared with the face name without regard to case.
bool TgtCustomPDFEngine::Excluded(const std::string& face) const {
    return std::any_of(
        FontEmbedExcludeList.begin(), FontEmbedExcludeList.end(),
        [&](const std::string& f) { return platform::SameTextIgnoringCase(f, face); });
}

// Returns the index of a font that matches both face and form, or registers a new one. Its object
// number is reserved now, but the object is written by WriteFonts at the end.
int TgtCustomPDFEngine::FontFor(const engine::TFont& font, bool composite) {
    auto& fonts = doc_->fonts;
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        if (fonts[i]->Matches(font, composite)) return static_cast<int>(i);
    }
    // Subsetting applies only when the preference asks for it and the face is not on the exclusion
    // list.
    const bool subset = PDFPreferences().EmbedTrueTypeFonts == TgtTTFontEmbedding::etfSubset &&
                        !Excluded(font.Name);
    fonts.push_back(
        std::make_unique<TgtPDFFont>(font, true, subset, file_->NextObjectNumber(), composite));
    return static_cast<int>(fonts.size()) - 1;
}

namespace {

// The face as the installed font list spells it.
std::string InstalledSpelling(const std::string& name) {
    // The cache is per thread, so a second thread fills its own. A name no installed face matches
    // is kept as given.
    static thread_local std::map<std::string, std::string> spelled;
    auto it = spelled.find(name);
    if (it == spelled.end()) {
        std::string found = name;
        for (const std::string& installed : gdi::FontSystem::Instance().InstalledFaces()) {
            if (platform::SameTextIgnoringCase(installed, name)) {
                found = installed;
                break;
            }
        }
        it = spelled.emplace(name, found).first;
    }
    return it->second;
}

// Where a text run stands on the page, in points: its origin on the
// baseline (ox, oy), its rotation, the baseline's distance below the top,
// and the extent the screen measured.
struct TextPlacement {
    double ox = 0, oy = 0;
    double angle = 0, sa = 0, ca = 1;
    double dist = 0;
    double widthPt = 0, textHeight = 0;
    double size = 0;

    void AppendOrigin(std::string& out) const { AppendPDFNumbers(out, {ox, oy}); }
    void AppendRotation(std::string& out) const { AppendPDFNumbers(out, {ca, sa, -sa, ca}); }
};

// The background box behind the text, in its brush.
void AppendTextBackground(std::string& out, PageContent& content, const TBrush& brush,
                          const TextPlacement& at) {
    // Maps a point given along and across the rotated baseline to page coordinates.
    auto corner = [&](double dx, double dy) {
        AppendPDFNumbers(out, {at.ox + dx * at.ca - dy * at.sa, at.oy + dx * at.sa + dy * at.ca});
    };
    // The box's bottom, measured from the baseline: with a text height of 14 and a dist of 11, the
    // box spans -3 to 11 across the baseline.
    const double below = -(at.textHeight - at.dist);
    out += "\r\nq\r\n";
    if (brush.Style == TBrushStyle::bsSolid) {
        AppendPDFColor(out, brush.Color);
        out += " rg ";
    } else {
        content.AppendFillSetup(out, brush);
    }
    corner(0, below);
    out += " m ";
    corner(at.widthPt, below);
    out += " l ";
    corner(at.widthPt, below + at.textHeight);
    out += " l ";
    corner(0, below + at.textHeight);
    out += " l  f\r\nQ";
}

// The text state after BT: render mode, rise and fill colour.
void AppendTextState(std::string& out, const engine::TgtTextEffects& fx, double size,
                     platform::TColor color) {
    // Render mode 0 fills, 1 strokes and 2 does both; any other effect falls back to filling.
    out += fx.TextRenderMode == engine::TgtTextRenderMode::trmStroke       ? "1 Tr"
           : fx.TextRenderMode == engine::TgtTextRenderMode::trmFillStroke ? "2 Tr"
                                                                           : "0 Tr";
    // Superscript raises the baseline by half the font size and subscript lowers it by the same
    // amount.
    if (fx.TextRise == engine::TgtTextRise::trSuperscript) {
        out += ' ';
        AppendPDFNumber(out, size / 2);
        out += " Ts";
    } else if (fx.TextRise == engine::TgtTextRise::trSubscript) {
        out += ' ';
        AppendPDFNumber(out, -size / 2);
        out += " Ts";
    }
    out += "\r\n";
    AppendPDFColor(out, color);
    out += " rg\r\n";
}

// An underline or strike-out bar along the text, `w` points long.
void AppendTextBar(std::string& out, platform::TColor color, const TextPlacement& at, double w,
                   double thickness, double position) {
    out += "\r\nq\r\n";
    AppendPDFColor(out, color);
    out += " RG ";
    AppendPDFNumber(out, thickness);
    out += " w ";
    // The bar starts `position` points across from the origin, perpendicular to the rotated
    // baseline, and runs w points along it.
    AppendPDFNumbers(out, {at.ox - position * at.sa, at.oy + position * at.ca});
    out += " m ";
    AppendPDFNumbers(out,
                     {at.ox + w * at.ca - position * at.sa, at.oy + w * at.sa + position * at.ca});
    out += " l S\r\nQ";
}

// The operators of a run in a composite (Identity-H) font; `s72` turns
// pixels into points.
void AppendCompositeText(std::string& out, const engine::TgtTextItem& item,
                         std::u16string_view text, TgtPDFFont& pdfFont, int fontIndex,
                         const TextPlacement& at, double s72) {
    // A composite run in a non-TrueType font draws nothing, but still closes the BT and q the
    // caller opened.
    if (!pdfFont.IsTrueType()) {
        out += "ET Q ";
        return;
    }
    // The size is truncated to whole points here.
    out += "/F" + std::to_string(fontIndex) + " " + std::to_string(static_cast<int>(at.size)) +
           " Tf\r\n0 Tw\r\n0 Tc\r\n";
    // A rotated run sets the full text matrix; the spaced form below is used only for unrotated
    // metafile text with an advance for every character.
    if (at.angle != 0) {
        at.AppendRotation(out);
        out += ' ';
        at.AppendOrigin(out);
        out += " Tm <" + pdfFont.GlyphCodes(text) + "> Tj\r\nET Q ";
    } else if (item.FromMetafile && item.CharAdvances.size() >= text.size()) {
        // The glyphs go where the line put them, whatever the rounding of
        // the screen's advances.
        at.AppendOrigin(out);
        out += " Td ";
        pdfFont.AppendGlyphCodesSpaced(out, text, item.CharAdvances, s72, at.size);
        out += " TJ\r\nET Q ";
    } else {
        at.AppendOrigin(out);
        out += " Td <" + pdfFont.GlyphCodes(text) + "> Tj\r\nET Q ";
    }
}

// The operators of a run in a simple (WinAnsi) font: `bytes` is the text in
// Windows-1252, `spacing` the character spacing, `ppi` the engine's pixels
// per inch and `s72` what turns pixels into points.
void AppendSimpleText(std::string& out, const engine::TgtTextItem& item, const engine::TFont& font,
                      std::u16string_view text, std::string_view bytes, int fontIndex,
                      double spacing, const TextPlacement& at, int ppi, double s72) {
    // Text that does not come from a metafile is scaled to 96 pixels per inch. For example, at 120
    // the scale is 1.25, and a size of 12 gives Tf 9.6.
    const double ppiScale = (ppi != 96 && !item.FromMetafile) ? ppi / 96.0 : 1;
    out += "/F" + std::to_string(fontIndex) + " ";
    AppendPDFNumber(out, at.size / ppiScale);
    out += " Tf\r\n ";
    AppendPDFNumber(out, spacing / ppiScale);
    out += " Tc 0 Tw\r\n";
    if (at.angle != 0) {
        at.AppendRotation(out);
        out += ' ';
        at.AppendOrigin(out);
        out += " Tm \r\n(";
        AppendEscapedLiteral(out, bytes);
        out += ") Tj\r\nET Q ";
    } else if (item.FromMetafile && item.CharAdvances.size() >= text.size() && !bytes.empty() &&
               bytes.size() == text.size() && bytes.find('\t') == std::string::npos) {
        // Each character where the line put it: TJ adjustments, in
        // thousandths of the font size, where the screen's advance differs
        // from the font's.
        at.AppendOrigin(out);
        out += " Td\r\n[";
        const auto f = gdi::FontSystem::Instance().CreateFont(gdi::LogFontFromDesc(font, ppi));
        std::size_t runStart = 0;
        for (std::size_t j = 0; j < bytes.size(); ++j) {
            // A TJ number moves the next glyph left by number/1000 of the size, so a wider screen
            // advance gives a negative value. For example, advances of 10 pixels on screen and 9
            // in the font, with s72 at 0.75 and a size of 12, give -62.5, which moves the next
            // glyph 0.75 points right.
            const double a =
                -1000.0 * (item.CharAdvances[j] * s72 - f->CharAdvance(text[j]) * s72) / at.size;
            const bool last = j + 1 == bytes.size();
            // Characters collect into one string until a nonzero adjustment or the last character,
            // and the adjustment follows that string.
            if (a != 0 || last) {
                out += '(';
                AppendEscapedLiteral(out, bytes.substr(runStart, j + 1 - runStart));
                out += ')';
                AppendPDFNumber(out, a);
                runStart = j + 1;
            }
        }
        out += " ]TJ \r\nET Q ";
    } else {
        at.AppendOrigin(out);
        out += " Td\r\n(";
        AppendEscapedLiteral(out, bytes);
        out += ") Tj\r\nET Q ";
    }
}

}  // namespace

void TgtCustomPDFEngine::RenderText(const engine::TgtTextItem& item) {
    std::u16string text = FirstLine(item);
    // A trailing CR LF would otherwise be measured and drawn.
    if (text.ends_with(u"\r\n")) text.resize(text.size() - 2);
    // Links are found in the item's own text; the text drawn may differ.
    const std::u16string* own = nullptr;
    std::u16string ownText;
    // The item's own text is kept for link finding whenever reordering or variable expansion could
    // change what is drawn.
    if (BiDi || text.find(u"<%") != std::u16string::npos) {
        ownText = text;
        own = &ownText;
        if (BiDi) text = ReorderRightToLeft(text);
        if (text.find(u"<%") != std::u16string::npos) text = ExpandVariables(text, true);
        if (text.ends_with(u"\r\n")) text.resize(text.size() - 2);
    }

    engine::TFont font = item.Font;
    // The face is respelled as installed, so font matching and screen measurement use the same
    // name.
    font.Name = InstalledSpelling(font.Name);

    std::string bytes;
    const bool fits = ToCp1252(text, bytes);
    const bool western = IsWesternCharset(font.Charset);
    // Text Windows-1252 cannot hold goes through the composite form of the
    // same face, so every character shows and copies out right.
    const gdi::Font& screenFont = ScreenFont(font);
    // A face without glyph ids (a raster stand-in) keeps the simple form:
    // what Windows-1252 lacks shows as "?" rather than not at all.
    const bool trueType = (screenFont.Metrics().tmPitchAndFamily & gdi::TMPF_TRUETYPE) != 0;
    // Non-western charsets always use the composite form. Western text uses it only when
    // Windows-1252 cannot hold the text and the face is TrueType.
    const bool composite = !western || (!fits && trueType);
    const int fontIndex = FontFor(font, composite && western);
    TgtPDFFont& pdfFont = *doc_->fonts[static_cast<std::size_t>(fontIndex)];
    const TgtPDFFontInfo& info = pdfFont.Info();

    const PageGeometry& g = content_.Geometry();
    // The screen's extent gives the run's width and height in points; the background box, the bars
    // and the links all use them.
    const gdi::Size extent = screenFont.GetTextExtent(text);
    TextPlacement at;
    at.size = font.Size;
    at.widthPt = extent.cx * s72_;
    at.textHeight = extent.cy * s72_;

    // Character spacing: what the screen's measurement adds to the font's
    // widths, spread over the characters.
    double spacing = 0;
    // Widths[0] is character 32 and widths are in thousandths of the size. For example, "AB" with
    // widths 722 and 667 at size 10 sums to 13.89 points; a 15-point screen width then gives 1.11
    // spread as 0.555 per byte. Control bytes add nothing.
    if (!composite) {
        double sum = 0;
        for (unsigned char b : bytes) {
            if (b > 31) sum += info.Widths[b - 32];
        }
        spacing = at.widthPt - sum * at.size / 1000;
        if (spacing != 0 && !bytes.empty()) spacing /= static_cast<double>(bytes.size());
    }

    const double x = g.X(item.X);
    const double top = g.Y(item.Y);
    // Metafile text stands with its top at Y and its baseline the font's
    // ascent below: runs of one line in faces of one size but another
    // weight (whose underline thickness differs) share that baseline.
    const double baseline =
        item.FromMetafile ? top - screenFont.Metrics().tmAscent * s72_ : top - at.size;
    at.angle = item.Rotation % 360;
    const double rad = at.angle * std::numbers::pi / 180;
    at.sa = std::sin(rad);
    at.ca = std::cos(rad);
    at.dist = top - baseline;
    // The origin lies dist below the top, turned with the text. At angle 0 it is (x, top - dist).
    at.ox = x + at.sa * at.dist;
    at.oy = top - at.ca * at.dist;

    std::string& out = content_.Buffer();
    out += "\r\n";
    if (item.Brush.Style != TBrushStyle::bsClear) {
        AppendTextBackground(out, content_, item.Brush, at);
    }
    // Decoration stays out of copied and extracted text: a span whose
    // replacement text is empty (ISO 32000-1, 14.9.4).
    if (item.Artifact) out += "\r\n/Span <</ActualText ()>> BDC";
    out += "\r\n\r\n q ";
    // The clip sits inside this q, so the "ET Q" the run ends with removes it again.
    if (item.Clipped) {
        AppendPDFNumbers(out, {g.X(item.ClipRect.Left), g.Y(item.ClipRect.Bottom),
                               g.Width(item.ClipRect.Width()), g.Height(item.ClipRect.Height())});
        out += " re W n\r\n";
    }
    out += "BT\r\n";
    AppendTextState(out, item.TextEffects, at.size, font.Color);
    if (composite) {
        AppendCompositeText(out, item, text, pdfFont, fontIndex, at, s72_);
    } else {
        AppendSimpleText(out, item, font, text, bytes, fontIndex, spacing, at, PixelsPerInch(),
                         s72_);
        // Only simple-font runs record their characters for the subset here.
        if (pdfFont.Subset()) pdfFont.AddUsed(text);
    }

    // Underline and strike-out along the text.
    const double barWidth = at.widthPt * (item.FromMetafile ? 1 : 96.0 / PixelsPerInch());
    if (font.Style.Has(platform::FontStyle::Underline)) {
        AppendTextBar(out, font.Color, at, barWidth, info.UnderlineThickness,
                      info.UnderlinePosition);
    }
    if (font.Style.Has(platform::FontStyle::StrikeOut)) {
        AppendTextBar(out, font.Color, at, barWidth, info.StrikeoutThickness,
                      info.StrikeoutPosition);
    }
    out += "\r\n";
    if (item.Artifact) out += "EMC\r\n";

    // Links are made only for unrotated text, because annotation rectangles are axis-aligned.
    if (PlainSheetPreferences().ActiveHyperLinks && item.Rotation % 360 == 0) {
        if (own) {
            std::string ownBytes;
            ToCp1252(*own, ownBytes);
            WriteLinks(*own, std::move(ownBytes), item.Font, x, top, at.textHeight);
        } else {
            WriteLinks(text, bytes, item.Font, x, top, at.textHeight);
        }
    }
}

// Finds each link in the text, left to right, and writes one link annotation per link whose
// rectangle covers it. Measurements use the wide text at the byte positions, assuming one byte per
// UTF-16 unit.
void TgtCustomPDFEngine::WriteLinks(std::u16string wide, std::string bytes,
                                    const engine::TFont& font, double x, double top,
                                    double textHeight) {
    double left = x;
    while (!bytes.empty()) {
        int pos = 0;
        const std::string link = engine::FindLink(bytes, pos);
        // FindLink gives the link text and a position one past its start; an empty link means none
        // is left.
        if (link.empty()) break;
        const std::size_t start = static_cast<std::size_t>(pos - 1);
        const double before = TextExtent(wide.substr(0, start), font).cx * s72_;
        const double width = TextExtent(wide.substr(start, link.size()), font).cx * s72_;
        const double x1 = left + before, x2 = x1 + width;

        // An annotation is written to the file immediately, so the previous page's objects must go
        // first.
        FlushPendingPage();  // the previous page comes first in the file
        const int number = file_->NextObjectNumber();
        doc_->annotations.push_back(number);
        std::string action;
        // Text containing '@' is treated as an e-mail address.
        if (link.find('@') != std::string::npos) {
            const std::string uri(platform::Trim("mailto:" + link));
            action = "/S/URI /URI" + HexString(EncryptString(uri, number)) + "\r\n";
        } else if (const auto drive = link.find(":\\"); drive != std::string::npos) {
            std::string path = link;
            path.replace(drive, 2, "/");
            std::replace(path.begin(), path.end(), '\\', '/');
            if (path.find('/') != std::string::npos && path.find("..") == std::string::npos) {
                path.insert(path.begin(), '/');
            }
            action = "/Type /Action/S /Launch/F (" + EscapeLiteral(path) + ") /NewWindow true";
        } else {
            const std::string uri(platform::Trim(link));
            action = "/S/URI /URI" + HexString(EncryptString(uri, number)) + "\r\n";
        }
        std::string body = "/Type/Annot/Border []/H/I/Subtype/Link/F 0/C [11 00 01]/Rect [";
        // The rectangle spans from the text's top down by its height, between the link's two x
        // edges.
        AppendPDFNumbers(body, {x1, top, x2, top - textHeight});
        body += "]\r\n/A\r\n<<\r\n" + action + ">>";
        file_->WriteObject(body, number);

        const std::size_t end = start + link.size();
        // The text is dropped up to the link's end; left moves to x2, so the next link's offset is
        // measured from there.
        bytes.erase(0, end);
        wide.erase(0, std::min(end, wide.size()));
        left = x2;
    }
}

// ---------------------------------------------------------------------------
// The extension layer: its registries stay empty, so it adds nothing.

void TgtExPDFEngine::BeginDocument() {
    // The document-event action is cleared before the base class starts a new document.
    DocEventJSAction = {};
    TgtCustomPDFEngine::BeginDocument();
}

std::vector<std::uint8_t> TgtExPDFEngine::EncodeCCITTImage(const gdi::Bitmap& bitmap, bool group4) {
    // The CCITT encoding itself is delegated to EncodeCCITT.
    return EncodeCCITT(bitmap, group4);
}

}  // namespace lumetra::pdf
