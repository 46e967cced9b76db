#pragma once
// IniFile: a Windows private-profile (INI) file.
//
// Semantics follow GetPrivateProfileString / WritePrivateProfileString:
// section and key names compare ignoring ASCII case, the first match wins,
// values are trimmed of blanks and of one pair of enclosing quotes, a missing
// file, section or key gives the caller's default and is never an error.
// Lines starting with ';' are comments. Writes change only the line of the key
// (or append it to its section, or append the section) and keep every other
// line, its order and its line ending; the file is replaced atomically.
//
// Every read looks at the file on disk, as the Windows calls do, so two
// IniFile objects on one path see each other's writes.

#include <string>
#include <vector>

namespace lumetra::platform {

class IniFile {
  public:
    explicit IniFile(std::string path);

    const std::string& FileName() const { return path_; }

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def) const;
    // Decimal, optionally signed, or '$'/"0x" hexadecimal; anything else
    // (including an empty value) gives `def`.
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    // An integer value other than 0 is true; a value that is no integer gives `def`.
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;

    // Throw EFCreateError when the file cannot be written.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    void WriteBool(const std::string& section, const std::string& key, bool value);  // "1"/"0"

    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    // Key names of a section in file order (first occurrence of each).
    std::vector<std::string> ReadSection(const std::string& section) const;
    std::vector<std::string> ReadSections() const;

    void DeleteKey(const std::string& section, const std::string& key);
    void EraseSection(const std::string& section);

  private:
    std::string path_;
};

}  // namespace lumetra::platform
