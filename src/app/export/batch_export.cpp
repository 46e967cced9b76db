/*
 * Exports lists of sources to HTML, RTF or paged formats. ExportFiles protects each file entry in
 * an OutputRun, walks the list with ForEachSource, which hands each given or existing source to
 * ExportEntry, and then lets CleanBatchPages run the HTML cleaner over the pages written.
 * ExportToHTML and ExportToRTF share ExportOne, which loads, names the target and refuses to
 * overwrite the source. ExportToPaged hands the memo to ExportPaged, which renders RTF through the
 * caller's engine from the data folder's work file or from memory.
 */
#include "app/export/batch_export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>

#include "app/export/code_print.h"
#include "app/export/page_cleaner.h"
#include "app/settings.h"
#include "engine/document_engine.h"
#include "engine/errors.h"
#include "engine/rich_render.h"
#include "export/output_stream.h"
#include "export/rtf_exporter.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/run_outputs.h"
#include "platform/screen.h"

namespace lumetra::app {

namespace {

size_t NameStart(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// The first occurrence of `what` in `text` ignoring ASCII case, or npos.
size_t FindIgnoringCase(std::string_view text, std::string_view what) {
    // An empty `what` counts as not found rather than matching at 0, so BatchOutputPath leaves a
    // name without an extension unchanged.
    if (what.empty() || what.size() > text.size()) return std::string_view::npos;
    // Start positions are tried in order, so the first match wins: in "x.CPP.cpp", ".cpp" is found
    // at index 1.
    for (size_t i = 0; i + what.size() <= text.size(); ++i) {
        if (platform::SameTextAscii(text.substr(i, what.size()), what)) return i;
    }
    return std::string_view::npos;
}

}  // namespace

std::string_view OutputExtension(ExportType type) {
    static constexpr std::array<std::string_view, 10> kExtensions = {
        ".html", ".rtf", ".pdf", ".wk1", ".bmp", ".png", ".jpg", ".svg", ".wb1", ".xls"};
    // Indexed by the enum's value, so this order must follow ExportType; at() throws
    // std::out_of_range for a value outside 0 to 9.
    return kExtensions.at(static_cast<size_t>(type));
}

std::string FileExtension(const std::string& path) {
    const size_t name = NameStart(path);
    const size_t dot = path.rfind('.');
    // A dot before the name start belongs to a folder: "a.d/Makefile" has no extension, while
    // "a.d/x.tar.gz" gives ".gz".
    if (dot == std::string::npos || dot < name) return "";
    return path.substr(dot);
}

std::string WithDefaultExtension(const std::string& path, std::string_view extension) {
    if (!FileExtension(path).empty()) return path;
    return path + std::string(extension);
}

std::string OutputTarget(const std::string& output, std::string_view extension) {
    // A device, a pipe or standard output is written into as it is named.
    if (platform::IsSpecialFile(output)) return output;
    return WithDefaultExtension(output, extension);
}

std::string BatchOutputPath(const std::string& source, std::string_view extension) {
    const size_t nameStart = NameStart(source);
    std::string name = source.substr(nameStart);
    const std::string ext = FileExtension(source);
    // The source's extension is found ignoring case, so "A.CPP" with ".html" gives "A.html"; an
    // empty extension leaves the name as it is.
    const size_t at = FindIgnoringCase(name, ext);
    if (at != std::string::npos) name.replace(at, ext.size(), extension);
    return source.substr(0, nameStart) + name;
}

void ConfigureBatchEditor(exporting::TDCMemo& memo, syntax::TSyntaxParser& parser) {
    platform::FontDesc font;
    font.Name = "Tahoma";
    font.SetHeight(-11);
    memo.SetFont(font);
    memo.SetColor(platform::clWindow);
    memo.SetTabStops("9,17");
    memo.SetColorSyntax(true);
    memo.SetHighlightUrls(true);
    memo.SetSyntaxParser(&parser);
}

void LoadSource(exporting::TDCMemo& memo, const std::string& source, const std::string* givenText) {
    if (givenText != nullptr) {
        memo.LoadFromText(std::string(*givenText), source);
    } else {
        memo.LoadFromFile(source);
    }
}

bool ReplacesSource(const std::string& source, const std::string& target,
                    const std::string* givenText) {
    // With an error_code, std::filesystem::equivalent reports false instead of throwing when the
    // paths cannot be compared, for example when the target does not exist yet.
    std::error_code ec;
    return givenText == nullptr && std::filesystem::equivalent(source, target, ec);
}

namespace {

// An empty source returns "" before any target is named, and the replace check runs before `save`,
// so a target that is the source itself is not written.
template <typename Save>
std::string ExportOne(exporting::TDCMemo& memo, const std::string& source,
                      const std::string& output, std::string_view extension,
                      const std::string* givenText, Save save) {
    LoadSource(memo, source, givenText);
    if (memo.IsEmpty()) return "";
    const std::string target = OutputTarget(output, extension);
    // "page.html" exported to HTML would be named "page.html" again.
    if (ReplacesSource(source, target, givenText)) {
        throw Error("\"" + source + "\" is not exported: the output would replace the source file");
    }
    save(target);
    return target;
}

}  // namespace

std::string ExportToHTML(exporting::TDCMemo& memo, const std::string& source,
                         const std::string& output, const std::string* givenText) {
    return ExportOne(memo, source, output, ".html", givenText,
                     [&](const std::string& target) { memo.SaveToHTMLFile(target); });
}

std::string ExportToRTF(exporting::TDCMemo& memo, const std::string& source,
                        const std::string& output, const std::string* givenText) {
    return ExportOne(memo, source, output, ".rtf", givenText,
                     [&](const std::string& target) { memo.SaveToRTFFile(target); });
}

bool ExportPaged(exporting::TDCMemo& memo, engine::TgtCustomDocumentEngine& engine,
                 const std::string& output, const std::string& dataFolder,
                 const PagedTextArea& area, WorkFiles workFiles) {
    std::string work;
    exporting::StringOutputStream rtf;
    // Its destructor unlinks `work` on every exit from here on, including the return after a
    // cancelled setup dialog and a throw while rendering; on the private road `work` stays empty.
    struct RemoveWork {
        const std::string& path;
        ~RemoveWork() {
            if (!path.empty()) ::unlink(path.c_str());
        }
    } removeWork{work};
    if (workFiles == WorkFiles::DataFolder) {
        const std::string path =
            platform::JoinPath(dataFolder, std::string(data_files::kPrintWorkFile));
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        // `work` is set only now, just before the file is written, so the guard removes nothing if
        // the path was never attempted.
        work = path;
        memo.SaveToRTFFile(work);
    } else {
        // Private road: the RTF exporter walks the memo into the in-memory stream `rtf`, touching
        // no file.
        exporting::TDCRTFExporter exporter(rtf);
        memo.ExportWalk(exporter);
    }

    // The pages indent as the editor shows: its tab stop columns times the
    // character width of its font.
    const std::vector<int>& columns = memo.Stops().Stops();
    const std::vector<std::int32_t> tabStops = engine::EditorTabStopsTwips(columns, memo.Font());

    // The text area is given in pixels at 96 per inch, the engine works in
    // the screen's: the pages must not depend on the screen.
    const double toScreen = engine.PixelsPerInch() / 96.0;
    // The origin and the text area are both scaled: on a 144 ppi screen toScreen is 1.5, so the
    // origin is 37.5 and a 750-wide area becomes 1125.
    const double origin = 25 * toScreen;

    engine.SetExactOutputPath(output);
    engine.BeginDoc();
    if (!engine.DocumentInProgress()) return false;  // setup dialog cancelled
    if (workFiles == WorkFiles::DataFolder) {
        engine::RenderRichTextFile(engine, work, 0, origin, origin, area.width * toScreen,
                                   area.height * toScreen, -1, platform::clWhite, tabStops);
    } else {
        richedit::Document document;
        document.LoadFromBytes(rtf.Data());
        rtf.Data() = std::string();  // the document holds the text now
        if (!tabStops.empty()) document.SetDefaultTabStops(tabStops);
        engine::RenderRichEdit(engine, document, 0, origin, origin, area.width * toScreen,
                               area.height * toScreen, -1, platform::clWhite);
    }
    engine.EndDoc();
    return true;
}

std::string ExportToPaged(exporting::TDCMemo& memo, engine::TgtCustomDocumentEngine& engine,
                          const std::string& source, const std::string& output,
                          const std::string& dataFolder, const PagedTextArea& area,
                          WorkFiles workFiles, const CodePrintOptions* codePrint,
                          const std::string* givenText) {
    LoadSource(memo, source, givenText);
    if (memo.IsEmpty()) return "";
    // The target takes the engine's own extension with a dot before it, not OutputExtension(type),
    // so the name follows what the engine writes.
    const std::string target = OutputTarget(output, "." + engine.FileExtension());
    if (ReplacesSource(source, target, givenText)) {
        throw Error("\"" + source + "\" is not exported: the output would replace the source file");
    }
    // Code printing is used only when the options ask for something; a null pointer or empty
    // options give the plain ExportPaged pages with the caller's work-file road.
    if (codePrint != nullptr && codePrint->Any()) {
        if (!ExportCodePaged(memo, engine, target, area, *codePrint, source)) return "";
    } else if (!ExportPaged(memo, engine, target, dataFolder, area, workFiles)) {
        return "";
    }
    // A writer of one file a page names them itself: x1.png, x2.png, ...
    const std::vector<std::string>& files = engine.LastOutputFiles();
    return files.empty() ? target : files.front();
}

void CleanBatchPages(const BatchOptions& options, IBatchListener& listener, BatchResult& result) {
    // HTML for the web is valid as written: the cleaner would make a
    // fragment a page again.
    const bool webHtml = options.codePrint != nullptr && options.codePrint->WebHtml();
    if (options.type != ExportType::HTML || !options.clean || webHtml) return;
    // Only the pages this batch wrote: a page of the same name that it did
    // not write (an earlier run's, someone's template) is not its to change.
    std::vector<std::string> pages;
    for (const std::string& page : result.written) {
        // A written page that no longer exists is dropped; if none remains, the listener is not
        // called and cleanerRun stays false.
        if (platform::FileExists(page)) pages.push_back(page);
    }
    if (pages.empty()) return;
    listener.CleanerStarted(static_cast<int>(pages.size()));
    result.cleanerRun = true;
    result.cleaner = CleanPages(pages, options.dataFolder, options.workFiles,
                                [&] { listener.ProcessMessages(); });
}

void ForEachSource(const std::vector<std::string>& list, const GivenSources* given,
                   IBatchListener& listener, BatchResult& result,
                   const std::function<void(int position, const std::string& source,
                                            const std::string* text)>& exportOne) {
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string source(platform::Trim(list[i]));
        const std::string* text = nullptr;
        if (given != nullptr) {
            // The lookup uses the untrimmed list entry while files and reports use the trimmed
            // name, so a given text's key must match the entry exactly.
            if (const auto found = given->find(list[i]); found != given->end()) {
                text = &found->second;
            }
        }
        // A missing file is counted and reported even after a stop was requested, because
        // Stopped() is asked only for sources about to be exported.
        if (text == nullptr && !platform::FileExists(source)) {
            ++result.skipped;
            listener.FileSkipped(source, IBatchListener::Skip::Missing);
            continue;
        }
        if (listener.Stopped()) {
            result.stopped = true;
            break;
        }
        listener.FileStarted(source);
        // The position is the index in the full list, so skipped entries keep their numbers: the
        // third entry is 3 after two skips.
        exportOne(static_cast<int>(i) + 1, source, text);
        // The listener gets its message turn after each export and before the second stop check,
        // so a stop pressed during this entry ends the walk here.
        listener.ProcessMessages();
        if (listener.Stopped()) {
            result.stopped = true;
            break;
        }
    }
}

namespace {

// One entry of ExportFiles: written, skipped when empty, or its failure
// reported; nothing it throws ends the batch.
void ExportEntry(exporting::TDCMemo& memo, const BatchOptions& options, IBatchListener& listener,
                 BatchResult& result, int position, const std::string& source,
                 const std::string* given) {
    const bool paged = options.type != ExportType::HTML && options.type != ExportType::RTF;
    try {
        // What this entry writes is checked against the batch's sources
        // and earlier outputs (platform/run_outputs.h).
        const platform::ExportingSource exporting(source);
        // Without outputFor the output sits beside its source: "src/a.cpp" to PNG gives
        // "src/a.png".
        const std::string output = options.outputFor
                                       ? options.outputFor(source)
                                       : BatchOutputPath(source, OutputExtension(options.type));
        const std::string written =
            paged ? ExportToPaged(memo, *options.pagedEngine, source, output, options.dataFolder,
                                  options.area, options.workFiles, options.codePrint, given)
            : options.type == ExportType::HTML
                ? (options.codePrint != nullptr && options.codePrint->WebHtml()
                       ? ExportToWebHTML(memo, source, output, *options.codePrint, given)
                       : ExportToHTML(memo, source, output, given))
                : ExportToRTF(memo, source, output, given);
        // An empty result means nothing was written: an empty source, or for paged formats also a
        // cancelled setup dialog; both count as Empty skips.
        if (written.empty()) {
            ++result.skipped;
            listener.FileSkipped(source, IBatchListener::Skip::Empty);
            return;
        }
        ++result.exported;
        // Per-page writers list every page they made, so all of them go into `written`; otherwise
        // the returned path is recorded.
        if (paged && !options.pagedEngine->LastOutputFiles().empty()) {
            const auto& files = options.pagedEngine->LastOutputFiles();
            result.written.insert(result.written.end(), files.begin(), files.end());
        } else {
            result.written.push_back(written);
        }
        listener.FileExported(position, source, written);
        if (paged && options.warningAfter) {
            if (const std::string warning = options.warningAfter(*options.pagedEngine);
                !warning.empty()) {
                listener.FileWarned(source, warning);
            }
        }
    } catch (const engine::EFileCreateError& e) {
        ++result.failed;
        listener.FileFailedWith(source, {e.what(), e.path(), e.reason()});
    } catch (const EFCreateError& e) {
        ++result.failed;
        listener.FileFailedWith(source, {e.what(), e.path(), e.reason()});
    } catch (const EFOpenError& e) {
        ++result.failed;
        listener.FileFailedWith(source, {e.what(), e.path(), {}});
    } catch (const Error& e) {
        ++result.failed;
        listener.FileFailedWith(source, {e.what(), {}, {}});
    }
}

}  // namespace

BatchResult ExportFiles(const std::vector<std::string>& list, exporting::TDCMemo& memo,
                        const BatchOptions& options, IBatchListener& listener) {
    const bool paged = options.type != ExportType::HTML && options.type != ExportType::RTF;
    // Checked before any entry is touched, so a missing engine fails the whole call with nothing
    // written.
    if (paged && !options.pagedEngine) {
        throw Error("This build cannot export to " + std::string(OutputExtension(options.type)) +
                    " files yet.");
    }
    // The batch's run, or the one its caller opened for a larger batch.
    platform::OutputRun run;
    // Each file entry's trimmed name is protected as a source of the run; entries with a given
    // text are not files and get no protection.
    for (const std::string& entry : list) {
        if (!options.givenSources.contains(entry)) {
            run.ProtectSource(std::string(platform::Trim(entry)));
        }
    }

    BatchResult result;
    ForEachSource(list, &options.givenSources, listener, result,
                  [&](int position, const std::string& source, const std::string* given) {
                      ExportEntry(memo, options, listener, result, position, source, given);
                  });

    // The cleaner also runs after a stopped walk, over whatever pages were written until then.
    CleanBatchPages(options, listener, result);

    // A private batch never names the data folder's work file: it may be
    // another run's.
    if (options.workFiles == WorkFiles::DataFolder) {
        const std::string printWork =
            platform::JoinPath(options.dataFolder, std::string(data_files::kPrintWorkFile));
        ::unlink(printWork.c_str());
    }
    return result;
}

CleanerOutcome ConvertToHTMLWorkFile(exporting::TDCMemo& memo, const std::string& dataFolder,
                                     const std::function<void()>& pump) {
    // Always the same work file in the data folder, so each conversion replaces the page of the
    // previous one.
    const std::string page = platform::JoinPath(dataFolder, std::string(data_files::kHtmlWorkFile));
    memo.SaveToHTMLFile(page);
    return CleanPages({page}, dataFolder, WorkFiles::DataFolder, pump);
}

}  // namespace lumetra::app
