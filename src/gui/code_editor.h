#pragma once
// The editor control of the desktop program: a plain-text view of one source
// file, coloured by a syntax parser. It keeps an exporting::TDCMemo equal to
// what it shows, and that model is what every export reads, so what is seen
// is what is exported.

#include <QPlainTextEdit>
#include <string>

#include "export/memo.h"

namespace lumetra::syntax {
class TSyntaxParser;
}

namespace lumetra::gui {

class CodeEditor : public QPlainTextEdit {
    Q_OBJECT

  public:
    explicit CodeEditor(QWidget* parent = nullptr);
    ~CodeEditor() override;

    // The parser that colours the text (borrowed; it must outlive the editor
    // or be replaced first); null shows the text plain.
    void SetSyntaxParser(syntax::TSyntaxParser* parser);
    syntax::TSyntaxParser* SyntaxParser() const;

    // The text model the exports walk, brought up to date with the widget.
    exporting::TDCMemo& Memo();

    // The file's bytes become the text; the document name becomes `path`.
    // Throws lumetra::Error (EFOpenError) when it cannot be read.
    void LoadFromFile(const std::string& path);
    // Writes the text's bytes; the document name becomes `path`. Throws
    // lumetra::Error (EFCreateError) when it cannot be written.
    void SaveToFile(const std::string& path);
    // The text as the bytes it stands for, and replacing it (one undo step).
    std::string Bytes() const;
    void SetBytes(const std::string& bytes);
    const std::string& DocumentName() const { return documentName_; }

  private:
    exporting::TDCMemo memo_;
    bool memoStale_ = true;
    std::string documentName_;
};

}  // namespace lumetra::gui
