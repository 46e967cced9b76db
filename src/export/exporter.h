#pragma once
// TDCExporter: what the export walk drives. The walk (TDCMemo::ExportWalk)
// cuts the editor's lines into runs of one look and, per run, opens the
// elements that changed, hands over the escaped text and closes them again;
// an exporter decides how each element is written.
//
// An exporter writes to an OutputStream it does not own; one exporter serves
// one walk. Failures of the stream propagate as exceptions.

#include <string>
#include <string_view>

#include "export/output_stream.h"
#include "platform/color.h"

namespace lumetra::exporting {

class TDCExporter {
  public:
    explicit TDCExporter(OutputStream& stream) : stream_(stream) {}
    virtual ~TDCExporter() = default;
    TDCExporter(const TDCExporter&) = delete;
    TDCExporter& operator=(const TDCExporter&) = delete;

    // True: the walk passes stored lines (tabs kept) and their attributes;
    // false: display lines with the tabs expanded.
    virtual bool UsesRawText() const = 0;

    virtual void BeginExport(const std::string& title) = 0;
    virtual void SetPageColor(platform::TColor color) = 0;
    virtual void BeginFontName(const std::string& name, int charset) = 0;
    virtual void EndFontName() = 0;
    virtual void BeginFontSize(int points) = 0;
    virtual void EndFontSize() = 0;
    virtual void BeginBold() = 0;
    virtual void EndBold() = 0;
    virtual void BeginItalic() = 0;
    virtual void EndItalic() = 0;
    virtual void BeginUnderline() = 0;
    virtual void EndUnderline() = 0;
    virtual void BeginStrikeOut() = 0;
    virtual void EndStrikeOut() = 0;
    virtual void BeginTextColor(platform::TColor color) = 0;
    virtual void EndTextColor() = 0;
    virtual void BeginBackColor(platform::TColor color) = 0;
    virtual void EndBackColor() = 0;
    virtual std::string EscapeText(std::string_view text) const = 0;
    virtual void WriteText(std::string_view text) = 0;
    virtual void NewLine() = 0;
    // A line's number before its text, already padded to the width of the
    // widest: in `color`, plain, and where the format allows kept out of
    // what a reader selects. By default a run of text in that colour.
    virtual void WriteLineNumber(std::string_view number, platform::TColor color) {
        BeginTextColor(color);
        WriteText(EscapeText(number));
        EndTextColor();
    }
    virtual void EndBody() = 0;
    virtual void EndExport() = 0;

  protected:
    OutputStream& Stream() { return stream_; }

  private:
    OutputStream& stream_;
};

}  // namespace lumetra::exporting
