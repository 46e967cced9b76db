#pragma once
// Printing of the Single File tab's editors: the printing objects of the
// main window (a printer with its page setup, the page setup, print and
// preview dialogs), made on first use and kept until the window goes, and
// the page loop that lays a rich-text document out on the printer the way
// the paged exports lay it out (at 96 pixels per inch, through the same
// formatter and fonts), so a printed page looks like the PDF export's.
//
// The page setup (paper, orientation, margins) is kept between runs in the
// data folder's Printer/Page Setup.ini. Before the first page setup, the
// paper is A4 and the text area is the paged exports' one: from 25 pixels
// left and top to the PDF page width and height of the options.

#include <QPageLayout>
#include <functional>
#include <memory>
#include <string>

#include "app/desktop/desktop_commands.h"

class QPrinter;
class QWidget;
class QDialog;

namespace lumetra::richedit {
class Document;
}

namespace lumetra::gui {

// The printing system's dialogs; tests put their own in place.
class IPrintDialogs {
  public:
    using PaintPages = std::function<void(QPrinter* printer)>;

    virtual ~IPrintDialogs() = default;
    // Each gives the dialog it shows the look of `style` (ApplyPrintLook).
    // True when the user accepted the page setup.
    virtual bool PageSetup(QPrinter& printer, QWidget* parent, app::BarStyle style) = 0;
    // True when the user chose to print.
    virtual bool Print(QPrinter& printer, QWidget* parent, app::BarStyle style) = 0;
    // A modal, maximised preview whose pages `paint` draws on the printer
    // it is given.
    virtual void Preview(QPrinter& printer, QWidget* parent, app::BarStyle style,
                         const PaintPages& paint) = 0;
};

// Qt's page setup, print and print preview dialogs.
class QtPrintDialogs final : public IPrintDialogs {
  public:
    bool PageSetup(QPrinter& printer, QWidget* parent, app::BarStyle style) override;
    bool Print(QPrinter& printer, QWidget* parent, app::BarStyle style) override;
    void Preview(QPrinter& printer, QWidget* parent, app::BarStyle style,
                 const PaintPages& paint) override;
};

// The printing dialogs' look for the main window's bar style: Standard the
// classic one, Flat a flat one, XP the system's own style, Enhanced and
// Office 2003 the Office 2003 colours. The style of the dialog's widgets
// only; the application's stays as it is.
void ApplyPrintLook(QDialog& dialog, app::BarStyle style);

// The layout of a printer that has had no page setup yet: A4 portrait, the
// text area of the paged exports (25 pixels left and top, its right and
// bottom edges at `textWidthPx` and `textHeightPx`, all at 96 per inch),
// kept on the paper.
QPageLayout DefaultPageLayout(double textWidthPx, double textHeightPx);

// The page setup file kept in the data folder; false (the printer left as
// it was) when there is none or it holds no usable paper and margins.
bool LoadPageSetup(QPrinter& printer, const std::string& file);
// Throws lumetra::Error when the file cannot be written.
void SavePageSetup(const QPrinter& printer, const std::string& file);

// Lays `document` out page by page in the printer's text area (its page
// layout's paint rectangle) and draws the pages on it: the printer's first
// page and as many new pages as the text needs. Returns the number of pages;
// 0 when the printer could not be opened (its output file cannot be
// written, for one), and then nothing is drawn.
int PrintRichText(const richedit::Document& document, QPrinter& printer);

// The printing objects of one window.
class PrintSupport {
  public:
    // `dialogs` borrowed; Qt's when null. `window` is the dialogs' parent.
    PrintSupport(std::string dataFolder, IPrintDialogs* dialogs, QWidget* window);
    ~PrintSupport();
    PrintSupport(const PrintSupport&) = delete;
    PrintSupport& operator=(const PrintSupport&) = delete;

    // The printer, made on first use with the kept page setup (or the
    // default one for the text area of the options).
    QPrinter& Printer(double textWidthPx, double textHeightPx);
    // Null before the first print command.
    QPrinter* ExistingPrinter() const { return printer_.get(); }

    // The three operations on the printer (which must exist). Page setup
    // writes the kept page setup when accepted. Print asks first and
    // returns the pages printed (0 when cancelled).
    void PageSetup(app::BarStyle style);
    void Preview(const richedit::Document& document, app::BarStyle style);
    int Print(const richedit::Document& document, app::BarStyle style);

    std::string PageSetupFile() const;

  private:
    std::string dataFolder_;
    std::unique_ptr<IPrintDialogs> ownDialogs_;
    IPrintDialogs* dialogs_;
    QWidget* window_;
    std::unique_ptr<QPrinter> printer_;
};

}  // namespace lumetra::gui
