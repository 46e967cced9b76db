/*
 * Shows Qt's page setup, print and preview dialogs in the look of a bar style, keeps the printer's
 * paper, orientation and margins in an INI section, and draws a rich-text document onto the
 * printer page by page through the same 96-per-inch layout the paged exports use. PrintSupport
 * ties these together for one window. Printer() must be called first, since it makes the printer
 * that PageSetup, Preview and Print then dereference. A page setup accepted in the dialog is saved
 * to the data folder and read back when a later PrintSupport first makes its printer.
 */
#include "gui/printing.h"

#include <QDialog>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <cmath>
#include <cstdio>

#include "engine/rich_render.h"
#include "gui/look.h"
#include "gui/painter_canvas.h"
#include "platform/error.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/richedit/document.h"
#include "platform/richedit/format_range.h"

namespace lumetra::gui {

namespace {

// Pages are laid out as the paged exports lay them out: at 96 pixels per
// inch, whatever the printer's resolution.
constexpr int kLayoutPixelsPerInch = 96;
// 72 points per inch over 96 pixels per inch gives 0.75, so 100 layout pixels are 75 points.
constexpr double kPointsPerPixel = 72.0 / kLayoutPixelsPerInch;

constexpr const char* kSection = "Page Setup";

// Three decimals keep sizes and margins in points to a thousandth, so 595.276 is written as
// "595.276".
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// A number of the page setup file; nullopt-like NaN when missing or wrong.
double ReadNumber(const platform::IniFile& ini, const char* key) {
    // An absent key reads as the empty default, which becomes NaN here rather than strtod's 0.
    const std::string text = ini.ReadString(kSection, key, "");
    if (text.empty()) return std::nan("");
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Only a text that strtod consumes to its end counts: "12.5" gives 12.5, while "12.5mm" or " "
    // gives NaN, which the callers reject through isfinite.
    return end != nullptr && *end == '\0' ? value : std::nan("");
}

}  // namespace

// ---- dialogs

void ApplyPrintLook(QDialog& dialog, app::BarStyle style) {
    QString name;
    // The palette can differ from the widget style: Enhanced takes Office 2003's colours below.
    app::BarStyle colours = style;
    switch (style) {
        case app::BarStyle::Standard:
            name = "Windows";
            break;
        case app::BarStyle::Flat:
            name = "Fusion";
            break;
        // The first key the style factory lists, or Fusion when it lists none.
        case app::BarStyle::XP:
            // The system's own theme: the style the application started with.
            name = QStyleFactory::keys().value(0, "Fusion");
            break;
        case app::BarStyle::Enhanced:
        case app::BarStyle::Office2003:
            name = "Fusion";
            colours = app::BarStyle::Office2003;
            break;
    }
    QStyle* qtStyle = QStyleFactory::create(name);
    // An unknown style name leaves the dialog exactly as Qt made it, palette included.
    if (qtStyle == nullptr) return;
    // A widget's style does not reach its children by itself, and the
    // dialog owns the style object.
    qtStyle->setParent(&dialog);
    dialog.setStyle(qtStyle);
    for (QWidget* child : dialog.findChildren<QWidget*>()) child->setStyle(qtStyle);
    dialog.setPalette(BarStylePalette(colours));
    // The property records the requested style's name, not the substituted one, so Enhanced is
    // recorded as Enhanced.
    dialog.setProperty("printLook", QString::fromUtf8(app::BarStyleName(style).data()));
}

bool QtPrintDialogs::PageSetup(QPrinter& printer, QWidget* parent, app::BarStyle style) {
    QPageSetupDialog dialog(&printer, parent);
    ApplyPrintLook(dialog, style);
    // Only an accepted dialog returns true, and PrintSupport saves the page setup just then.
    return dialog.exec() == QDialog::Accepted;
}

bool QtPrintDialogs::Print(QPrinter& printer, QWidget* parent, app::BarStyle style) {
    QPrintDialog dialog(&printer, parent);
    ApplyPrintLook(dialog, style);
    return dialog.exec() == QDialog::Accepted;
}

void QtPrintDialogs::Preview(QPrinter& printer, QWidget* parent, app::BarStyle style,
                             const PaintPages& paint) {
    QPrintPreviewDialog dialog(&printer, parent);
    ApplyPrintLook(dialog, style);
    // The preview asks for pages whenever it needs them and each request runs paint on the
    // preview's printer; capturing paint by reference holds because exec() returns before Preview
    // does.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&paint](QPrinter* target) { paint(target); });
    dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    dialog.exec();
}

// ---- page setup

QPageLayout DefaultPageLayout(double textWidthPx, double textHeightPx) {
    const QPageSize paper(QPageSize::A4);
    const QSizeF size = paper.size(QPageSize::Point);
    // 25 layout pixels are 18.75 points.
    const double left = 25 * kPointsPerPixel;
    // The right margin is what the paper leaves beyond the text's right edge: on A4, 595 points
    // wide, a 700-pixel edge sits at 525 points and leaves 70; an edge past the paper gives 0.
    const double right = std::max(0.0, size.width() - textWidthPx * kPointsPerPixel);
    const double bottom = std::max(0.0, size.height() - textHeightPx * kPointsPerPixel);
    // The left margin is held at or below the text's right edge: a text width of 20 pixels puts
    // that edge at 15 points, so the left margin becomes 15 instead of 18.75.
    const QMarginsF margins(std::min(left, size.width() - right), left, right, bottom);
    return QPageLayout(paper, QPageLayout::Portrait, margins, QPageLayout::Point);
}

bool LoadPageSetup(QPrinter& printer, const std::string& file) {
    const platform::IniFile ini(file);
    // A missing section leaves the printer as it was.
    if (!ini.SectionExists(kSection)) return false;
    const int id = ini.ReadInteger(kSection, "Paper", -1);
    const double width = ReadNumber(ini, "Width");
    const double height = ReadNumber(ini, "Height");
    QPageSize paper;
    // A stored standard paper id wins over the stored size; Custom and out-of-range ids fall back
    // to Width and Height.
    if (id >= 0 && id < QPageSize::LastPageSize && id != QPageSize::Custom) {
        paper = QPageSize(static_cast<QPageSize::PageSizeId>(id));
    } else if (std::isfinite(width) && std::isfinite(height) && width >= 1 && height >= 1 &&
               width <= 100000 && height <= 100000) {
        // A size from 1 to 100000 points each way becomes a custom paper; anything else leaves
        // paper invalid and the load fails.
        paper = QPageSize(QSizeF(width, height), QPageSize::Point);
    }
    if (!paper.isValid()) return false;
    const QPageLayout::Orientation orientation = ini.ReadInteger(kSection, "Landscape", 0) != 0
                                                     ? QPageLayout::Landscape
                                                     : QPageLayout::Portrait;
    const QMarginsF margins(ReadNumber(ini, "Left"), ReadNumber(ini, "Top"),
                            ReadNumber(ini, "Right"), ReadNumber(ini, "Bottom"));
    // The layout is made with zero margins first so that fullRect below gives the oriented paper,
    // landscape swapping width and height.
    QPageLayout layout(paper, orientation, QMarginsF(), QPageLayout::Point);
    for (const double m : {margins.left(), margins.top(), margins.right(), margins.bottom()}) {
        // One missing, unparsable or negative margin rejects the whole file.
        if (!std::isfinite(m) || m < 0) return false;
    }
    const QSizeF full = layout.fullRect(QPageLayout::Point).size();
    // The margins must leave a text area: on a page 595 points wide, left 300 with right 295
    // already fails.
    if (margins.left() + margins.right() >= full.width() ||
        margins.top() + margins.bottom() >= full.height()) {
        return false;
    }
    layout.setMargins(margins);
    // The result is the printer's own verdict on the layout.
    return printer.setPageLayout(layout);
}

void SavePageSetup(const QPrinter& printer, const std::string& file) {
    const QPageLayout layout = printer.pageLayout();
    const QPageSize paper = layout.pageSize();
    const QSizeF size = paper.size(QPageSize::Point);
    const QMarginsF margins = layout.margins(QPageLayout::Point);
    platform::IniFile ini(file);
    // Both the paper id and its size are written, so a Custom paper can be rebuilt from Width and
    // Height on loading.
    ini.WriteInteger(kSection, "Paper", static_cast<int>(paper.id()));
    ini.WriteString(kSection, "Width", Number(size.width()));
    ini.WriteString(kSection, "Height", Number(size.height()));
    // The bool is written as 1 or 0, which LoadPageSetup reads back as nonzero or zero.
    ini.WriteInteger(kSection, "Landscape", layout.orientation() == QPageLayout::Landscape);
    ini.WriteString(kSection, "Left", Number(margins.left()));
    ini.WriteString(kSection, "Top", Number(margins.top()));
    ini.WriteString(kSection, "Right", Number(margins.right()));
    ini.WriteString(kSection, "Bottom", Number(margins.bottom()));
}

// ---- pages

int PrintRichText(const richedit::Document& document, QPrinter& printer) {
    // Choosing an output format (the print dialog does) sets full-page mode
    // back.
    printer.setFullPage(true);
    // A painter that cannot begin, such as on an unwritable output file, gives 0 pages and draws
    // nothing.
    QPainter painter;
    if (!painter.begin(&printer)) return 0;
    // The printer works in full-page mode: the painter's origin is the
    // paper's corner, and the margins place the text.
    const QPageLayout layout = printer.pageLayout();
    const QRectF paper = layout.fullRect(QPageLayout::Point);
    const QRectF text = paper.marginsRemoved(layout.margins(QPageLayout::Point));
    // Converts points back to 96-per-inch pixels: 595 points are about 793.3 pixels.
    const auto px = [](double points) { return points / kPointsPerPixel; };
    richedit::FormatRangeRequest request;
    // The text rectangle and the full page reach the formatter in twips at 96 per inch, so line
    // breaks do not depend on the printer's resolution.
    request.rect = engine::RichTextRectTwips(px(text.left()), px(text.top()), px(text.right()),
                                             px(text.bottom()), kLayoutPixelsPerInch);
    request.page = engine::RichTextRectTwips(0, 0, px(paper.width()), px(paper.height()),
                                             kLayoutPixelsPerInch);

    PainterCanvas canvas(painter, kLayoutPixelsPerInch,
                         static_cast<double>(printer.resolution()) / kLayoutPixelsPerInch);
    richedit::PageFormatter formatter(document);
    const std::int32_t length = document.GetTextLength();
    std::int32_t position = 0;
    int pages = 0;
    for (;;) {
        request.first = position;
        const richedit::FormatRangeResult page = formatter.FormatRange(canvas, request);
        // Counting before the checks makes even an empty document one page.
        ++pages;
        // The paged exports' rule: the final paragraph end never makes a
        // page of its own.
        if (page.next <= position || page.next >= length - 1) break;
        position = page.next;
        // A page the printer cannot add ends the output with the pages drawn so far.
        if (!printer.newPage()) break;
    }
    painter.end();
    return pages;
}

// ---- the window's printing objects

PrintSupport::PrintSupport(std::string dataFolder, IPrintDialogs* dialogs, QWidget* window)
    : dataFolder_(std::move(dataFolder)), dialogs_(dialogs), window_(window) {
    // Without injected dialogs the object owns Qt's and points dialogs_ at them, so dialogs_ is
    // never null afterwards.
    if (dialogs_ == nullptr) {
        ownDialogs_ = std::make_unique<QtPrintDialogs>();
        dialogs_ = ownDialogs_.get();
    }
}

PrintSupport::~PrintSupport() = default;

std::string PrintSupport::PageSetupFile() const {
    return platform::JoinPath(dataFolder_, "Printer/Page Setup.ini");
}

QPrinter& PrintSupport::Printer(double textWidthPx, double textHeightPx) {
    if (!printer_) {
        // The sizes passed in matter only on this first call; later calls return the same printer
        // unchanged.
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer_->setFullPage(true);
        printer_->setDocName("Lumetra");
        // The default layout goes in first so that a failed load leaves it in place.
        printer_->setPageLayout(DefaultPageLayout(textWidthPx, textHeightPx));
        LoadPageSetup(*printer_, PageSetupFile());
    }
    return *printer_;
}

void PrintSupport::PageSetup(app::BarStyle style) {
    // printer_ must already exist through Printer(); a cancelled dialog writes nothing.
    if (!dialogs_->PageSetup(*printer_, window_, style)) return;
    SavePageSetup(*printer_, PageSetupFile());
}

void PrintSupport::Preview(const richedit::Document& document, app::BarStyle style) {
    dialogs_->Preview(*printer_, window_, style,
                      [&document](QPrinter* target) { PrintRichText(document, *target); });
}

int PrintSupport::Print(const richedit::Document& document, app::BarStyle style) {
    if (!dialogs_->Print(*printer_, window_, style)) return 0;
    const int pages = PrintRichText(document, *printer_);
    // Zero pages come only from a printer that would not open, since any run that starts draws at
    // least one; the message names the output file when one is set.
    if (pages == 0) {
        const std::string target = printer_->outputFileName().toStdString();
        throw Error(target.empty() ? "The printer cannot be opened."
                                   : "\"" + target + "\" cannot be written.");
    }
    return pages;
}

}  // namespace lumetra::gui
