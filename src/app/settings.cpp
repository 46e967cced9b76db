#include "app/settings.h"

#include "platform/paths.h"

namespace lumetra::app {

namespace {

constexpr const char* kStartMinimized = "Start Minimized";
constexpr const char* kLastTab = "Last Tab";
constexpr const char* kWindowsState = "Windows State";
constexpr const char* kActivationHotKey = "Activation HotKey";
constexpr const char* kIndentHotKey = "Indent HotKey";
constexpr const char* kConvertHotKey = "Convert HotKey";
constexpr const char* kDefaultConfig = "Default Config";
constexpr const char* kDefaultExportFormat = "Default Export Format";
constexpr const char* kShowSetupDialog = "Show Setup Dialog";
constexpr const char* kOpenAfterExport = "Open After Export";
constexpr const char* kPdfPageWidth = "PDF Page Width";
constexpr const char* kPdfPageHeight = "PDF Page Height";
constexpr const char* kLookAndFeel = "Look And Feel";

const std::string kGeneralSection(Options::kGeneral);
const std::string kLayoutSection(Options::kLayout);

}  // namespace

Options::Options(const std::string& dataFolder)
    : ini_(platform::JoinPath(dataFolder, std::string(data_files::kOptionsIni))) {}

bool Options::FileExists() const {
    return platform::FileExists(ini_.FileName());
}

bool Options::HasGeneralSection() const {
    return ini_.SectionExists(kGeneralSection);
}

bool Options::StartMinimized() const {
    return ini_.ReadBool(kGeneralSection, kStartMinimized, false);
}
void Options::SetStartMinimized(bool value) {
    ini_.WriteBool(kGeneralSection, kStartMinimized, value);
}

int Options::LastTab() const {
    return ini_.ReadInteger(kGeneralSection, kLastTab, 0);
}
void Options::SetLastTab(int index) {
    ini_.WriteInteger(kGeneralSection, kLastTab, index);
}

void Options::SetWindowsState(int state) {
    ini_.WriteInteger(kGeneralSection, kWindowsState, state);
}

std::string Options::ActivationHotKey() const {
    return ini_.ReadString(kGeneralSection, kActivationHotKey,
                           std::string(kDefaultActivationHotKey));
}
void Options::SetActivationHotKey(const std::string& text) {
    ini_.WriteString(kGeneralSection, kActivationHotKey, text);
}

std::string Options::IndentHotKey() const {
    return ini_.ReadString(kGeneralSection, kIndentHotKey, std::string(kDefaultIndentHotKey));
}
void Options::SetIndentHotKey(const std::string& text) {
    ini_.WriteString(kGeneralSection, kIndentHotKey, text);
}

std::string Options::ConvertHotKey() const {
    return ini_.ReadString(kGeneralSection, kConvertHotKey, std::string(kDefaultConvertHotKey));
}
void Options::SetConvertHotKey(const std::string& text) {
    ini_.WriteString(kGeneralSection, kConvertHotKey, text);
}

std::string Options::DefaultConfig() const {
    return ini_.ReadString(kGeneralSection, kDefaultConfig, "");
}
void Options::SetDefaultConfig(const std::string& name) {
    ini_.WriteString(kGeneralSection, kDefaultConfig, name);
}

int Options::DefaultExportFormat() const {
    return ini_.ReadInteger(kGeneralSection, kDefaultExportFormat, 0);
}
void Options::SetDefaultExportFormat(int code) {
    ini_.WriteInteger(kGeneralSection, kDefaultExportFormat, code);
}

bool Options::ShowSetupDialog() const {
    return ini_.ReadBool(kGeneralSection, kShowSetupDialog, false);
}
void Options::SetShowSetupDialog(bool value) {
    ini_.WriteBool(kGeneralSection, kShowSetupDialog, value);
}

bool Options::OpenAfterExport() const {
    return ini_.ReadBool(kGeneralSection, kOpenAfterExport, false);
}
void Options::SetOpenAfterExport(bool value) {
    ini_.WriteBool(kGeneralSection, kOpenAfterExport, value);
}

int Options::PdfPageWidth() const {
    return ini_.ReadInteger(kGeneralSection, kPdfPageWidth, kDefaultPdfPageWidth);
}
void Options::SetPdfPageWidth(int pixels) {
    ini_.WriteInteger(kGeneralSection, kPdfPageWidth, pixels);
}

int Options::PdfPageHeight() const {
    return ini_.ReadInteger(kGeneralSection, kPdfPageHeight, kDefaultPdfPageHeight);
}
void Options::SetPdfPageHeight(int pixels) {
    ini_.WriteInteger(kGeneralSection, kPdfPageHeight, pixels);
}

std::string Options::LookAndFeel() const {
    return ini_.ReadString(kLayoutSection, kLookAndFeel, std::string(kDefaultLookAndFeel));
}
void Options::SetLookAndFeel(const std::string& name) {
    ini_.WriteString(kLayoutSection, kLookAndFeel, name);
}

std::string GetDefaultConfigName(const std::string& dataFolder) {
    const std::string name = Options(dataFolder).DefaultConfig();
    return name.empty() ? "standard" : name;
}

std::string GetDefaultConfigName() {
    return GetDefaultConfigName(platform::DataFolder());
}

}  // namespace lumetra::app
