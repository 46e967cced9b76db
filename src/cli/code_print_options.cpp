/*
 * Reads the code-printing flags of convert into app::CodePrintOptions, sets tab stops and line
 * numbers on the editor model, and runs a merged export. ExportMergedFiles gets its code-printing
 * options through the batch's pointer, or defaults when it is null.
 */
#include "cli/code_print_options.h"

#include <filesystem>

#include "engine/errors.h"
#include "platform/error.h"
#include "platform/font_desc.h"

namespace lumetra::cli {

// Returns at the first problem, so fields filled before it stay set; "" means every option was
// read.
std::string ReadCodePrintOptions(const ParsedArgs& opt, app::CodePrintOptions& options) {
    options.lineNumbers = opt.Has("--line-numbers");
    options.wrap = opt.Has("--wrap");
    options.htmlFragment = opt.Has("--html-fragment");
    options.htmlCss = opt.Has("--html-css");
    for (const char* name : {"--header", "--footer"}) {
        const std::string text = opt.Get(name);
        if (const std::string problem = app::CheckPageTemplate(text); !problem.empty()) {
            return std::string(name) + ": " + problem;
        }
        (std::string(name) == "--header" ? options.header : options.footer) = text;
    }
    if (opt.Has("--merge")) {
        std::error_code ec;
        const std::string output = opt.Get("--output");
        // An empty -o or an existing folder is refused; the error_code keeps is_directory from
        // throwing, and an unreadable path counts as no folder.
        if (output.empty() || std::filesystem::is_directory(output, ec)) {
            return "--merge needs -o FILE.pdf, the one document every file goes into" +
                   std::string(output.empty() ? "" : ", not a folder");
        }
    }
    return "";
}

void ApplyCodePrintOptions(const ParsedArgs& opt, bool paged, exporting::TDCMemo& memo) {
    if (opt.Has("--tab-size")) {
        // The tab stops are the editor's own now; font and colour stay the
        // global options'.
        const platform::FontDesc font = memo.Font();
        const platform::TColor color = memo.Color();
        // SetTabStops runs between saving and restoring font and colour, so whatever it changes
        // there is put back.
        memo.SetTabStops(opt.Get("--tab-size"));
        memo.SetFont(font);
        memo.SetColor(color);
    }
    // The paged road draws its numbers in a gutter of its own.
    memo.SetExportLineNumbers(!paged && opt.Has("--line-numbers"));
}

app::BatchResult ExportMergedFiles(const std::vector<std::string>& files, exporting::TDCMemo& memo,
                                   const app::BatchOptions& batch, const std::string& output,
                                   app::IBatchListener& listener) {
    // Defaults used when the batch carries no code-printing options, so ExportMerged always gets a
    // reference.
    static const app::CodePrintOptions kNone;
    // With no files the failure is reported against "".
    const std::string first = files.empty() ? std::string() : files.front();
    try {
        return app::ExportMerged(files, memo, *batch.pagedEngine, output, batch.area,
                                 batch.codePrint != nullptr ? *batch.codePrint : kNone, listener,
                                 &batch.givenSources);
    } catch (const engine::EFileCreateError& e) {
        // The create error's path and system reason go to the listener, which can then name the
        // output.
        listener.FileFailedWith(first, {e.what(), e.path(), e.reason()});
    } catch (const Error& e) {
        listener.FileFailedWith(first, {e.what(), {}, {}});
    }
    // Either catch ends here: one failure, whatever the number of files.
    app::BatchResult failed;
    failed.failed = 1;
    return failed;
}

}  // namespace lumetra::cli
