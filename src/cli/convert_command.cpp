// lumetra-cli convert: export source files as coloured HTML, RTF or PDF,
// with the same editor model, exporters, cleaner and document engine as the
// desktop program.

#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>

#include "app/batch_export.h"
#include "app/settings.h"
#include "cli/commands.h"
#include "cli/scheme.h"
#include "export/memo.h"
#include "pdf/pdf_engine.h"
#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/paths.h"

namespace lumetra::cli {

const char* const kConvertUsage =
    "usage: lumetra-cli convert --to FORMAT [OPTION...] [-o OUT] FILE...\n"
    "\n"
    "Exports each FILE with its syntax colours. FORMAT is html, rtf or pdf.\n"
    "\n"
    "  -o OUT          with one FILE, the output file (the format's extension is added when\n"
    "                  OUT has none); an existing folder (or OUT ending in '/') receives every\n"
    "                  output. Without -o each output is written next to its source, the\n"
    "                  source's extension replaced: main.cpp -> main.html, Makefile ->\n"
    "                  Makefile.html.\n"
    "  --no-clean      leave HTML pages as the exporter wrote them (no cleaner run)\n"
    "  --scheme PATH   colour with this scheme file instead of the data folder's cpp.sch\n"
    "\n"
    "PDF options:\n"
    "  --paper NAME          a4 (default), a3, a5, b4, b5, letter, legal, executive, tabloid\n"
    "  --landscape           turn the paper (default portrait)\n"
    "  --text-width PX       right edge of the text area in pixels (96 per inch); default\n"
    "                        Options.ini General/PDF Page Width, else 750\n"
    "  --text-height PX      bottom edge of the text area; default PDF Page Height, else 800\n"
    "  --embed-fonts MODE    none (default), full or subset\n"
    "  --compress LEVEL      none, fast, normal or max (default)\n"
    "  --title TEXT, --author TEXT   the document information\n"
    "  --encrypt BITS        protect the file with 40- or 128-bit RC4\n"
    "  --user-password-file F    the password that opens the file (first line of F;\n"
    "                            without it anyone can open the file)\n"
    "  --owner-password-file F   the password that lifts the restrictions (first line)\n"
    "  --allow LIST          what the user may do, comma-separated: print, modify, copy,\n"
    "                        annotate, fill, accessibility, assemble, high-res-print,\n"
    "                        all (default) or none\n"
    "\n"
    "Empty files are skipped. The exit status is 1 when any file could not be exported.\n";

namespace {

struct ConvertOptions {
    std::string format;
    std::string output;
    std::string scheme;
    bool clean = true;
    std::vector<std::string> files;
    // PDF
    std::string paper, textWidth, textHeight, embed, compress, title, author;
    std::string encrypt, userPasswordFile, ownerPasswordFile, allow;
    bool landscape = false;
    bool pdfOptionGiven = false;
};

// Messages and, on a terminal, progress for a batch.
class CliListener final : public app::IBatchListener {
  public:
    CliListener(std::ostream& err, int total, bool progress)
        : err_(err), total_(total), progress_(progress) {}

    void FileStarted(const std::string& source) override {
        ++done_;
        if (!progress_) return;
        err_ << "\r\033[K[" << done_ << "/" << total_ << "] " << source << std::flush;
        progressShown_ = true;
    }
    void FileSkipped(const std::string& source, Skip why) override {
        if (why == Skip::Missing) {
            ++done_;
            Message("cannot open file \"" + source + "\": no such file");
            failed_ = true;
        } else {
            Message("skipped \"" + source + "\": the file is empty");
        }
    }
    void FileFailed(const std::string&, const std::string& message) override {
        Message(message);
        failed_ = true;
    }
    void CleanerStarted(int pages) override {
        if (!progress_) return;
        err_ << "\r\033[Kcleaning " << pages << (pages == 1 ? " page" : " pages") << std::flush;
        progressShown_ = true;
    }
    void EndProgress() {
        if (progressShown_) err_ << "\r\033[K" << std::flush;
        progressShown_ = false;
    }
    void Message(const std::string& text) {
        EndProgress();
        err_ << "lumetra-cli: " << text << "\n";
    }
    bool Failed() const { return failed_; }

  private:
    std::ostream& err_;
    int total_;
    bool progress_;
    int done_ = 0;
    bool progressShown_ = false;
    bool failed_ = false;
};

int Usage(std::ostream& err, const std::string& message) {
    err << "lumetra-cli: " << message << "\n" << kConvertUsage;
    return kExitUsage;
}

bool NamesFolder(const std::string& path) {
    return (!path.empty() && path.back() == '/') || platform::DirectoryExists(path);
}

// The first line of a password file, without its line end.
bool ReadPasswordFile(const std::string& path, std::string& password, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the password file \"" + path + "\"";
        return false;
    }
    std::getline(in, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return true;
}

bool ParsePixels(const std::string& text, double& value) {
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < 1 || v > 100000) return false;
    value = v;
    return true;
}

// The engine set up from the options; an empty result is a usage error
// (its text in `error`).
std::unique_ptr<pdf::TgtPDFEngine> MakePdfEngine(const ConvertOptions& opt,
                                                 app::PagedTextArea& area, std::string& error) {
    auto engine = std::make_unique<pdf::TgtPDFEngine>();
    engine->SetMeasurementUnit(engine::TgtUnitType::muPixels);
    engine->Preferences().ShowSetupDialog = false;
    engine->Preferences().OpenAfterCreate = false;

    const app::Options options(platform::DataFolder());
    area.width = options.PdfPageWidth();
    area.height = options.PdfPageHeight();
    if (!opt.textWidth.empty() && !ParsePixels(opt.textWidth, area.width)) {
        error = "--text-width needs a whole number of pixels from 1 to 100000";
        return nullptr;
    }
    if (!opt.textHeight.empty() && !ParsePixels(opt.textHeight, area.height)) {
        error = "--text-height needs a whole number of pixels from 1 to 100000";
        return nullptr;
    }

    using engine::TgtPaperSize;
    static const std::map<std::string, TgtPaperSize> kPapers = {
        {"a3", TgtPaperSize::A3},          {"a4", TgtPaperSize::A4},
        {"a5", TgtPaperSize::A5},          {"b4", TgtPaperSize::B4},
        {"b5", TgtPaperSize::B5},          {"letter", TgtPaperSize::Letter},
        {"legal", TgtPaperSize::Legal},    {"executive", TgtPaperSize::Executive},
        {"tabloid", TgtPaperSize::Tabloid}};
    if (!opt.paper.empty()) {
        const auto it = kPapers.find(platform::AnsiLowerCase(opt.paper));
        if (it == kPapers.end()) {
            error = "unknown paper \"" + opt.paper + "\"";
            return nullptr;
        }
        engine->Page().SetPaperSize(it->second);
    }
    if (opt.landscape) engine->Page().SetOrientation(engine::TPrinterOrientation::poLandscape);

    if (opt.embed == "full") {
        engine->PDFPreferences().EmbedTrueTypeFonts = pdf::TgtTTFontEmbedding::etfFull;
    } else if (opt.embed == "subset") {
        engine->PDFPreferences().EmbedTrueTypeFonts = pdf::TgtTTFontEmbedding::etfSubset;
    } else if (!opt.embed.empty() && opt.embed != "none") {
        error = "--embed-fonts takes none, full or subset";
        return nullptr;
    }

    if (opt.compress == "none") {
        engine->Compression.Enabled = false;
    } else if (opt.compress == "fast") {
        engine->Compression.Level = pdf::TgtCompressionLevel::clFastest;
    } else if (opt.compress == "normal") {
        engine->Compression.Level = pdf::TgtCompressionLevel::clNormal;
    } else if (!opt.compress.empty() && opt.compress != "max") {
        error = "--compress takes none, fast, normal or max";
        return nullptr;
    }

    engine->DocInfo().Title = platform::Utf8ToUtf16(opt.title);
    engine->DocInfo().Author = platform::Utf8ToUtf16(opt.author);
    engine->DocInfo().Creator = u"lumetra-cli";

    if (!opt.encrypt.empty()) {
        pdf::TgtPDFEncryptionSettings& e = engine->Encryption;
        e.Enabled = true;
        if (opt.encrypt == "40") {
            e.Level = pdf::TgtPDFEncryptionLevel::el40bit;
        } else if (opt.encrypt == "128") {
            e.Level = pdf::TgtPDFEncryptionLevel::el128bit;
        } else {
            error = "--encrypt takes 40 or 128";
            return nullptr;
        }
        if (!opt.userPasswordFile.empty() &&
            !ReadPasswordFile(opt.userPasswordFile, e.UserPassword, error)) {
            return nullptr;
        }
        if (!opt.ownerPasswordFile.empty() &&
            !ReadPasswordFile(opt.ownerPasswordFile, e.OwnerPassword, error)) {
            return nullptr;
        }
        if (!opt.allow.empty()) {
            using P = pdf::TgtUserPermissionsType;
            static const std::map<std::string, P> kRights = {
                {"print", P::AllowPrint},
                {"modify", P::AllowModify},
                {"copy", P::AllowCopy},
                {"annotate", P::AllowAnnotation},
                {"fill", P::AllowFormFill},
                {"accessibility", P::AllowAccessibility},
                {"assemble", P::AllowDocAssembly},
                {"high-res-print", P::AllowHighResPrint}};
            pdf::TgtUserPermissions rights;
            std::string_view list = opt.allow;
            while (!list.empty()) {
                const std::size_t comma = list.find(',');
                const std::string item(platform::Trim(list.substr(0, comma)));
                list =
                    comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
                if (item == "all") {
                    rights = pdf::kAllPermissions;
                } else if (item == "none" || item.empty()) {
                    continue;
                } else if (const auto it = kRights.find(item); it != kRights.end()) {
                    rights.Include(it->second);
                } else {
                    error = "unknown permission \"" + item + "\" for --allow";
                    return nullptr;
                }
            }
            e.UserPermissions = rights;
        }
    } else if (!opt.userPasswordFile.empty() || !opt.ownerPasswordFile.empty() ||
               !opt.allow.empty()) {
        error = "passwords and --allow need --encrypt 40 or --encrypt 128";
        return nullptr;
    }
    return engine;
}

}  // namespace

int ConvertCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    ConvertOptions opt;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        if (a == "--to") {
            if (!value(opt.format)) return Usage(err, "--to needs a format");
        } else if (a.rfind("--to=", 0) == 0) {
            opt.format = a.substr(5);
        } else if (a == "-o" || a == "--output") {
            if (!value(opt.output)) return Usage(err, a + " needs a path");
        } else if (a == "--scheme") {
            if (!value(opt.scheme)) return Usage(err, "--scheme needs a path");
        } else if (a == "--no-clean") {
            opt.clean = false;
        } else if (a == "--landscape") {
            opt.landscape = opt.pdfOptionGiven = true;
        } else if (a == "--paper" || a == "--text-width" || a == "--text-height" ||
                   a == "--embed-fonts" || a == "--compress" || a == "--title" || a == "--author" ||
                   a == "--encrypt" || a == "--user-password-file" ||
                   a == "--owner-password-file" || a == "--allow") {
            std::string* into = a == "--paper"                 ? &opt.paper
                                : a == "--text-width"          ? &opt.textWidth
                                : a == "--text-height"         ? &opt.textHeight
                                : a == "--embed-fonts"         ? &opt.embed
                                : a == "--compress"            ? &opt.compress
                                : a == "--title"               ? &opt.title
                                : a == "--author"              ? &opt.author
                                : a == "--encrypt"             ? &opt.encrypt
                                : a == "--user-password-file"  ? &opt.userPasswordFile
                                : a == "--owner-password-file" ? &opt.ownerPasswordFile
                                                               : &opt.allow;
            if (!value(*into)) return Usage(err, a + " needs a value");
            opt.pdfOptionGiven = true;
        } else if (a == "-h" || a == "--help") {
            out << kConvertUsage;
            return kExitOk;
        } else if (a == "--") {
            opt.files.insert(opt.files.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage(err, "unknown option " + a);
        } else {
            opt.files.push_back(a);
        }
    }
    app::ExportType type;
    if (opt.format == "html") {
        type = app::ExportType::HTML;
    } else if (opt.format == "rtf") {
        type = app::ExportType::RTF;
    } else if (opt.format == "pdf") {
        type = app::ExportType::PDF;
    } else if (opt.format.empty()) {
        return Usage(err, "--to is required");
    } else {
        return Usage(err, "unknown format \"" + opt.format + "\" (html, rtf, pdf)");
    }
    if (opt.files.empty()) return Usage(err, "no file to convert");
    if (opt.pdfOptionGiven && type != app::ExportType::PDF) {
        return Usage(err, "the PDF options need --to pdf");
    }

    app::BatchOptions batch;
    batch.type = type;
    batch.clean = opt.clean;
    batch.dataFolder = platform::DataFolder();
    std::unique_ptr<pdf::TgtPDFEngine> pdfEngine;
    if (type == app::ExportType::PDF) {
        std::string error;
        pdfEngine = MakePdfEngine(opt, batch.area, error);
        if (!pdfEngine) return Usage(err, error);
        batch.pagedEngine = pdfEngine.get();
    }
    const std::string_view extension = app::OutputExtension(type);
    if (!opt.output.empty()) {
        if (NamesFolder(opt.output)) {
            if (!platform::DirectoryExists(opt.output)) {
                err << "lumetra-cli: no such folder \"" << opt.output << "\"\n";
                return kExitFailed;
            }
            const std::string folder = opt.output;
            batch.outputFor = [folder, extension](const std::string& source) {
                const std::string next = app::BatchOutputPath(source, extension);
                return platform::JoinPath(folder, std::filesystem::path(next).filename().string());
            };
        } else if (opt.files.size() == 1) {
            const std::string file = opt.output;
            batch.outputFor = [file](const std::string&) { return file; };
        } else {
            return Usage(err, "-o names one file; give a folder to convert several files");
        }
    }

    // Coloured as the main window's editor colours: the global options'
    // font and tab stops, no URL marks.
    syntax::TSyntaxParser parser;
    if (!LoadColouringScheme(parser, opt.scheme, err)) return kExitFailed;
    exporting::TDCMemo memo;
    memo.SetSyntaxParser(&parser);

    const bool progress = opt.files.size() > 1 && ::isatty(STDERR_FILENO) == 1;
    CliListener listener(err, static_cast<int>(opt.files.size()), progress);
    const app::BatchResult result = app::ExportFiles(opt.files, memo, batch, listener);
    listener.EndProgress();

    if (result.cleanerRun) {
        const std::string cleaner = platform::JoinPath(batch.dataFolder, "tidy");
        if (!result.cleaner.started) {
            listener.Message("warning: could not start the HTML cleaner \"" + cleaner +
                             "\"; the pages are left as exported");
        } else if (!result.cleaner.reportSeen) {
            listener.Message(
                "warning: the HTML cleaner wrote no report; the pages may be left as exported");
        } else if (result.cleaner.exitStatus >= 2) {
            listener.Message("warning: the HTML cleaner reported errors:\n" +
                             result.cleaner.report);
        }
    }
    return listener.Failed() ? kExitFailed : kExitOk;
}

}  // namespace lumetra::cli
