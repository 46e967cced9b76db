#pragma once
// The settings files of the data folder: where each data file lives, and
// typed access to Options.ini with the program's defaults.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini_file.h"

namespace lumetra::app {

// Files of the data folder, relative to it ('/' separates folders).
namespace data_files {
inline constexpr std::string_view kOptionsIni = "Options.ini";
inline constexpr std::string_view kLayoutIni = "Layout.ini";
inline constexpr std::string_view kHotKeysIni = "HotKeys.ini";
inline constexpr std::string_view kPropertiesIni = "Properties.ini";
inline constexpr std::string_view kCppScheme = "cpp.sch";
inline constexpr std::string_view kHtmlScheme = "html.sch";
inline constexpr std::string_view kConfigFolder = "config/cpp/";
inline constexpr std::string_view kConfigList = "config/cpp/config-files.txt";
inline constexpr std::string_view kCodeExample = "config/cpp/code_example.txt";
inline constexpr std::string_view kFormatter = "GC.exe";
inline constexpr std::string_view kFormatterWorkFile = "Indent.cpp";
inline constexpr std::string_view kCleaner = "tidy";
inline constexpr std::string_view kCleanerConfig = "tdy_config.txt";
inline constexpr std::string_view kHtmlWorkFile = "tdy.html";
inline constexpr std::string_view kCleanerReport = "err.txt";
inline constexpr std::string_view kPrinterFolder = "Printer/";
inline constexpr std::string_view kPrintWorkFile = "Printer/print.rtf";
}  // namespace data_files

// The section of HotKeys.ini and its keys: the convert commands in the order
// in which the file is read and written.
inline constexpr std::string_view kHotKeysSection = "HotKeys";
inline constexpr std::array<std::string_view, 10> kConvertCommandNames = {
    "ConvertToHTML", "ConvertToPDF", "ConvertToRTF", "ConvertToLotus",      "ConvertToBitmap",
    "ConvertToPNG",  "ConvertToJPG", "ConvertToSVG", "ConvertToQuattroPro", "ConvertToExcel",
};

// Warnings about the settings files: a value that is set but cannot be read
// (and gives way to its default), or a configuration that holds no option.
// Readers note them here as they find them; each front end takes them when
// it can show them (standard error, a message box). A warning is handed out
// once per run however often the value is read. Safe from any thread.
void NoteSettingsWarning(const std::string& text);
// The warnings noted since the last call, each never handed out before.
std::vector<std::string> TakeSettingsWarnings();
// Notes that the indent configuration at `path` sets no formatter option (a
// file that is missing, empty or no configuration at all), so the formatter
// indents in its own default style.
void NoteConfigurationWithoutOptions(const std::string& path);

// Options.ini of one data folder. Every getter reads the file again (it is
// small, and other parts of the program write it too); a missing file or key
// gives the default, and so does an integer or boolean that does not parse,
// which is also noted as a settings warning naming the file, the key and the
// value. Setters write at once and throw EFCreateError when the file cannot
// be written.
class Options {
  public:
    static constexpr std::string_view kGeneral = "General";
    static constexpr std::string_view kLayout = "Layout";

    static constexpr std::string_view kDefaultActivationHotKey = "Ctrl+$";
    static constexpr std::string_view kDefaultIndentHotKey = "Ctrl+*";
    static constexpr std::string_view kDefaultConvertHotKey = "Alt+*";
    static constexpr std::string_view kDefaultLookAndFeel = "Office 2003";
    static constexpr int kDefaultPdfPageWidth = 750;
    static constexpr int kDefaultPdfPageHeight = 800;

    // `dataFolder` with or without its trailing '/'.
    explicit Options(const std::string& dataFolder);

    const std::string& FileName() const { return ini_.FileName(); }
    bool FileExists() const;
    // Several readers act only when the file has a General section at all.
    bool HasGeneralSection() const;

    bool StartMinimized() const;
    void SetStartMinimized(bool value);

    int LastTab() const;
    void SetLastTab(int index);

    // 0 normal, 1 minimized, 2 maximized. Written at exit for other tools;
    // the program itself restores the window from Properties.ini.
    void SetWindowsState(int state);

    std::string ActivationHotKey() const;
    void SetActivationHotKey(const std::string& text);
    std::string IndentHotKey() const;
    void SetIndentHotKey(const std::string& text);
    std::string ConvertHotKey() const;
    void SetConvertHotKey(const std::string& text);

    // The stored value as it stands, empty when unset; GetDefaultConfigName
    // turns an empty value into "standard".
    std::string DefaultConfig() const;
    void SetDefaultConfig(const std::string& name);

    // The code of the export "Convert" runs (0 HTML .. 9 Excel). Returned as
    // stored: callers decide what an unknown code means.
    int DefaultExportFormat() const;
    void SetDefaultExportFormat(int code);

    bool ShowSetupDialog() const;
    void SetShowSetupDialog(bool value);

    bool OpenAfterExport() const;
    void SetOpenAfterExport(bool value);

    int PdfPageWidth() const;
    void SetPdfPageWidth(int pixels);
    int PdfPageHeight() const;
    void SetPdfPageHeight(int pixels);

    std::string LookAndFeel() const;
    void SetLookAndFeel(const std::string& name);

    // The file itself, for the few writers that store text as typed.
    platform::IniFile& Ini() { return ini_; }
    const platform::IniFile& Ini() const { return ini_; }

  private:
    platform::IniFile ini_;
};

// The name of the default indent configuration: General/Default Config of
// Options.ini when the file and its General section exist and the value is
// not empty, else "standard".
std::string GetDefaultConfigName(const std::string& dataFolder);
// The same for the program's data folder (platform::DataFolder()).
std::string GetDefaultConfigName();

}  // namespace lumetra::app
