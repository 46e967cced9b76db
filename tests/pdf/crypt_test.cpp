/*
 * Checks the PDF encryption primitives: the MD5 digest, the RC4 stream cipher, the permission
 * word, and the per-document and per-object keys of `TgtPDFEncryption`. Known-answer vectors and
 * the system `md5sum` serve as independent references for the digest and the cipher.
 * `PermissionWord` is checked against a table of expected words, and `TgtPDFEncryption` is checked
 * for key sizes, dictionary text and how its identifier and keys depend on name, date and
 * passwords. A parameterised fixture then writes a small encrypted PDF at each level and has
 * `pdftotext`, `qpdf` and `pdfinfo` open it, so the keys are confirmed by outside readers.
 */
#include "pdf/detail/crypt.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "hand_pdf.h"
#include "pdf/detail/format.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace lumetra::pdf {
namespace {

using lumetra::testing::RunTool;
using testing::HandPdf;
using Type = TgtUserPermissionsType;

// Copies the characters byte for byte, so an embedded zero or a high byte survives as data.
std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// `HexString` wraps its digits in one delimiter on each side, as the regex below shows with
// `<...>`. Dropping the first and last character leaves only the uppercase digits.
std::string Hex(std::span<const std::uint8_t> bytes) {
    const std::string h = HexString(bytes);
    return h.substr(1, h.size() - 2);
}

// Lowercases the digits so they compare directly with the lowercase digests in the table and with
// `md5sum` output.
std::string Md5Hex(std::string_view text) {
    std::string hex = Hex(Md5::Digest(Bytes(text)));
    for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return hex;
}

TEST(PdfMd5, Rfc1321TestSuite) {
    const struct {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
         "0",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) EXPECT_EQ(Md5Hex(c.text), c.digest) << '"' << c.text << '"';
}

// Each chunk size feeds the same 300 bytes through `Update` in its own pattern. Sizes 1, 3, 63,
// 64, 65 and 129 split or straddle the 64-byte block, so buffering across calls must give the
// one-shot result.
TEST(PdfMd5, IncrementalUpdatesGiveTheOneShotDigest) {
    std::string text;
    // Cycles through 90 printable characters starting at '!', so the text has no zero bytes.
    for (int i = 0; i < 300; ++i) text += static_cast<char>('!' + i % 90);
    const auto expected = Md5::Digest(Bytes(text));
    for (const std::size_t chunk : {1u, 3u, 55u, 63u, 64u, 65u, 129u}) {
        Md5 md5;
        for (std::size_t pos = 0; pos < text.size(); pos += chunk) {
            md5.Update(std::string_view(text).substr(pos, chunk));
        }
        EXPECT_EQ(md5.Final(), expected) << "chunk " << chunk;
    }
}

// The padding rule has its edge where the length no longer fits in the last
// block: compare the lengths around it with the system's md5sum.
TEST(PdfMd5, BlockBoundariesAgreeWithMd5sum) {
    LUMETRA_REQUIRE_TOOL("md5sum", "as the independent digest");
    lumetra::testing::TempDir dir;
    // 55 bytes is the longest input whose padding byte and 8-byte length still fit in one 64-byte
    // block (55 + 1 + 8 = 64). 56 and 57 force a second block, and 119/120 repeat that edge one
    // block later.
    for (const std::size_t length : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u}) {
        std::string text(length, '\0');
        // The wrapping multiply covers many byte values, zero included, so the file written for
        // `md5sum` is binary rather than text.
        for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>(i * 37 + 11);
        lumetra::testing::WriteFile(dir / "data", text);
        const auto out = RunTool("md5sum '" + (dir / "data") + "'");
        ASSERT_EQ(out.status, 0) << out.text;
        // `md5sum` prints 32 hex digits before the file name, so only that prefix is compared.
        EXPECT_EQ(out.text.substr(0, 32), Md5Hex(text)) << "length " << length;
    }
}

TEST(PdfRc4, PublishedVectors) {
    const struct {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {{"Key", "Plaintext", "BBF316E8D940AF0AD3"},
                 {"Wiki", "pedia", "1021BF0420"},
                 {"Secret", "Attack at dawn", "459448701A190F4FA514250A38D4"}};
    // RC4 XORs a key stream into the data, so running a fresh cipher with the same key a second
    // time restores the plaintext.
    for (const auto& c : cases) {
        auto data = Bytes(c.plain);
        Rc4(Bytes(c.key)).Apply(data);
        EXPECT_EQ(Hex(data), c.cipher) << c.key;
        // The same key decrypts.
        Rc4(Bytes(c.key)).Apply(data);
        EXPECT_EQ(std::string(data.begin(), data.end()), c.plain);
    }
}

// Encrypting 5 bytes and then the remaining 9 with one `Rc4` object must equal one 14-byte call.
// This means `Apply` keeps the key-stream position between calls instead of restarting it.
TEST(PdfRc4, KeyStreamContinuesAcrossCalls) {
    auto whole = Bytes("Attack at dawn");
    Rc4(Bytes("Secret")).Apply(whole);
    auto pieces = Bytes("Attack at dawn");
    Rc4 rc4(Bytes("Secret"));
    rc4.Apply(std::span(pieces).first(5));
    rc4.Apply(std::span(pieces).subspan(5));
    EXPECT_EQ(pieces, whole);
}

// A zero-length key and a 257-byte key must both throw `ERC4Error` with this exact message. The
// bounds 1 and 256 themselves are accepted.
TEST(PdfRc4, KeyLengthsOutsideOneTo256AreRefused) {
    const std::vector<std::uint8_t> empty, tooLong(257, 1), one(1, 1), longest(256, 1);
    for (const auto* bad : {&empty, &tooLong}) {
        try {
            Rc4 rc4(*bad);
            ADD_FAILURE() << "key of " << bad->size() << " bytes accepted";
        } catch (const ERC4Error& e) {
            EXPECT_STREQ(e.what(), "RC4: Invalid key length");
        }
    }
    EXPECT_NO_THROW(Rc4{one});
    EXPECT_NO_THROW(Rc4{longest});
    // It is one of ours.
    EXPECT_THROW(Rc4{empty}, lumetra::Error);
}

// Starts from every permission and removes the listed ones, for cases that differ from "all" by
// one or two bits.
TgtUserPermissions AllBut(std::initializer_list<Type> removed) {
    TgtUserPermissions p = kAllPermissions;
    for (const Type t : removed) p.Exclude(t);
    return p;
}

// The table fixes each permission's bit value. At 40 bits the empty set is -64, and print adds 4
// (-60), modify 8, copy 16 and annotate 32 (-64 + 24 = -40 for modify and copy). At 128 bits the
// empty set is -3904, and form fill adds 256, accessibility 512, document assembly 1024 and
// high-resolution print 2048. For example, print with high-res gives -3904 + 4 + 2048 = -1852.
TEST(PdfCrypt, PermissionWord) {
    using enum TgtPDFEncryptionLevel;
    const struct {
        TgtPDFEncryptionLevel level;
        TgtUserPermissions permissions;
        std::int32_t p;
    } cases[] = {
        {el40bit, kAllPermissions, -4},
        {el128bit, kAllPermissions, -4},
        {el40bit, {}, -64},
        {el128bit, {}, -3904},
        {el40bit, {Type::AllowPrint}, -60},
        {el40bit, {Type::AllowModify, Type::AllowCopy}, -40},
        {el40bit, {Type::AllowAnnotation}, -32},
        // The revision 3 bits do not exist at 40 bits.
        {el40bit,
         {Type::AllowFormFill, Type::AllowAccessibility, Type::AllowDocAssembly,
          Type::AllowHighResPrint},
         -64},
        {el40bit, AllBut({Type::AllowCopy}), -20},
        {el128bit, {Type::AllowCopy}, -3888},
        {el128bit, {Type::AllowModify, Type::AllowAnnotation, Type::AllowFormFill}, -3608},
        {el128bit, {Type::AllowAccessibility, Type::AllowDocAssembly}, -2368},
        {el128bit, {Type::AllowPrint}, -3900},
        {el128bit, {Type::AllowPrint, Type::AllowHighResPrint}, -1852},
        // High resolution printing means nothing without printing.
        {el128bit, {Type::AllowHighResPrint}, -3904},
        {el128bit, AllBut({Type::AllowPrint}), -4 - 4 - 2048},
        {el128bit, AllBut({Type::AllowHighResPrint}), -4 - 2048},
        {el128bit, AllBut({Type::AllowDocAssembly}), -4 - 1024},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PermissionWord(c.level, c.permissions), c.p)
            << "level " << static_cast<int>(c.level) << " set " << c.permissions.Bits();
    }
}

// Builds enabled settings for the given level. Both passwords default to empty and the permissions
// default to all.
TgtPDFEncryptionSettings Settings(TgtPDFEncryptionLevel level, std::string user = {},
                                  std::string owner = {},
                                  TgtUserPermissions permissions = kAllPermissions) {
    TgtPDFEncryptionSettings s;
    s.Enabled = true;
    s.Level = level;
    s.UserPassword = std::move(user);
    s.OwnerPassword = std::move(owner);
    s.UserPermissions = permissions;
    return s;
}

constexpr const char* kFileName = "/home/user/out/docpdf";
constexpr const char* kDate = "D:20240131120000";

// Five key bytes at 40 bits. Object keys are 10 bytes, consistent with the document key plus three
// number bytes and two generation bytes. Both O and U must appear as 32 bytes, i.e. 64 hex digits,
// in the `/V 1/R 2` dictionary.
TEST(PdfCrypt, FortyBitKeysAndDictionary) {
    const TgtPDFEncryption enc(kFileName, Settings(TgtPDFEncryptionLevel::el40bit), kDate);
    EXPECT_EQ(enc.KeyLength(), 5);
    EXPECT_EQ(enc.DocumentKey().size(), 5u);
    EXPECT_EQ(enc.ObjectKey(1).size(), 10u);
    EXPECT_EQ(enc.ObjectKey(70000).size(), 10u);
    EXPECT_EQ(enc.P(), -4);
    const std::string body = enc.DictionaryBody();
    EXPECT_TRUE(std::regex_match(
        body, std::regex("/V 1/R 2/P -4/Filter/Standard/O <[0-9A-F]{64}>/U <[0-9A-F]{64}>\r\n")))
        << body;
    EXPECT_EQ(body, "/V 1/R 2/P -4/Filter/Standard/O " + HexString(enc.O()) + "/U " +
                        HexString(enc.U()) + "\r\n");
}

// At 128 bits the dictionary adds `/Length 128` and uses `/V 2/R 3`. The object key stays at 16
// bytes, because 16 + 5 would exceed the MD5 output. Removing print from all permissions gives -4
// - 4 - 2048 = -2056, since high-resolution print is dropped with it.
TEST(PdfCrypt, HundredTwentyEightBitKeysAndDictionary) {
    const TgtPDFEncryption enc(
        kFileName, Settings(TgtPDFEncryptionLevel::el128bit, "u", "o", AllBut({Type::AllowPrint})),
        kDate);
    EXPECT_EQ(enc.KeyLength(), 16);
    EXPECT_EQ(enc.ObjectKey(1).size(), 16u);
    EXPECT_EQ(enc.P(), -2056);
    EXPECT_EQ(enc.DictionaryBody(), "/V 2/R 3/P -2056/Length 128/Filter/Standard/O " +
                                        HexString(enc.O()) + "/U " + HexString(enc.U()) + "\r\n");
    // Revision 3 leaves the last 16 bytes of U free: ours are zeros.
    for (int i = 16; i < 32; ++i) EXPECT_EQ(enc.U()[i], 0) << i;
}

// The identifier is the MD5 of file name followed by date, and it feeds the document key.
// Identical inputs must therefore reproduce both, and a changed date must change both.
TEST(PdfCrypt, FileIdentifierIsTheDigestOfNameAndDate) {
    const auto settings = Settings(TgtPDFEncryptionLevel::el128bit);
    const TgtPDFEncryption first(kFileName, settings, kDate);
    EXPECT_EQ(first.FileId(), Md5::Digest(Bytes(std::string(kFileName) + kDate)));
    const TgtPDFEncryption again(kFileName, settings, kDate);
    EXPECT_EQ(again.FileId(), first.FileId());
    EXPECT_EQ(again.DocumentKey(), first.DocumentKey());
    // Same file, a second later: a new identifier and so a new key.
    const TgtPDFEncryption later(kFileName, settings, "D:20240131120001");
    EXPECT_NE(later.FileId(), first.FileId());
    EXPECT_NE(later.DocumentKey(), first.DocumentKey());
}

// An empty owner password must produce exactly the O and U that repeating the user password would.
// A distinct owner password must change O.
TEST(PdfCrypt, EmptyOwnerPasswordMeansTheUserPassword) {
    for (const auto level : {TgtPDFEncryptionLevel::el40bit, TgtPDFEncryptionLevel::el128bit}) {
        const TgtPDFEncryption empty(kFileName, Settings(level, "secret", ""), kDate);
        const TgtPDFEncryption same(kFileName, Settings(level, "secret", "secret"), kDate);
        const TgtPDFEncryption other(kFileName, Settings(level, "secret", "boss"), kDate);
        EXPECT_EQ(empty.O(), same.O());
        EXPECT_EQ(empty.U(), same.U());
        EXPECT_NE(other.O(), same.O());
    }
}

// Only the first 32 bytes of each password count, so appending "yz" to a 32-byte password changes
// neither O nor the document key.
TEST(PdfCrypt, PasswordsLongerThan32BytesAreCut) {
    const std::string base(32, 'x');
    const auto level = TgtPDFEncryptionLevel::el128bit;
    const TgtPDFEncryption cut(kFileName, Settings(level, base, base), kDate);
    const TgtPDFEncryption longer(kFileName, Settings(level, base + "yz", base + "yz"), kDate);
    EXPECT_EQ(cut.O(), longer.O());
    EXPECT_EQ(cut.DocumentKey(), longer.DocumentKey());
}

// Object keys depend on number and generation, but only the low 24 bits of the number. Object 5
// and object 5 + 2^24 therefore share a key.
TEST(PdfCrypt, ObjectsHaveTheirOwnKeys) {
    const TgtPDFEncryption enc(kFileName, Settings(TgtPDFEncryptionLevel::el40bit), kDate);
    EXPECT_NE(enc.ObjectKey(1), enc.ObjectKey(2));
    // Only the three low bytes of the number take part.
    EXPECT_EQ(enc.ObjectKey(5), enc.ObjectKey(5 + (1 << 24)));
    EXPECT_NE(enc.ObjectKey(5, 0), enc.ObjectKey(5, 1));

    const auto plain = Bytes("BT /F1 24 Tf 72 700 Td (Hello) Tj ET");
    auto data = plain;
    // `Encrypt` must equal applying RC4 with `ObjectKey(7)` by hand. Applying it twice must
    // restore the plaintext, and an empty buffer must be accepted.
    enc.Encrypt(data, 7);
    EXPECT_NE(data, plain);
    auto byHand = plain;
    Rc4(enc.ObjectKey(7)).Apply(byHand);
    EXPECT_EQ(data, byHand);
    enc.Encrypt(data, 7);
    EXPECT_EQ(data, plain);
    std::vector<std::uint8_t> nothing;
    EXPECT_NO_THROW(enc.Encrypt(nothing, 7));
}

// ---------------------------------------------------------------------------
// Independent readers open files encrypted with our keys.
// ---------------------------------------------------------------------------

class PdfCryptReaders : public ::testing::TestWithParam<TgtPDFEncryptionLevel> {
  protected:
    // Each of the three tools is required before any test in this suite runs.
    void SetUp() override {
        LUMETRA_REQUIRE_TOOL("pdftotext", "to read the encrypted text back");
        LUMETRA_REQUIRE_TOOL("qpdf", "to check the file and show its encryption");
        LUMETRA_REQUIRE_TOOL("pdfinfo", "to read the file's permissions");
    }

    // A one-page document saying Hello, encrypted with `settings`; returns
    // its path.
    std::string WriteHello(const TgtPDFEncryptionSettings& settings) {
        // `count_` keeps file names distinct if one test writes more than one document into its
        // temporary directory.
        const std::string path = dir_ / ("hello" + std::to_string(count_++) + ".pdf");
        const TgtPDFEncryption enc(path, settings, kDate);
        HandPdf pdf;
        pdf.Add("<</Type/Catalog/Pages 2 0 R>>");
        pdf.Add("<</Type/Pages/Kids[3 0 R]/Count 1>>");
        pdf.Add(
            "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]"
            "/Resources<</Font<</F1 5 0 R>>>>/Contents 4 0 R>>");
        auto content = Bytes("BT /F1 24 Tf 72 700 Td (Hello) Tj ET");
        // `NextNumber()` is read before `AddStream` so the content is encrypted with the key of
        // the number the stream will receive. The page's `/Contents 4 0 R` relies on that number
        // being 4.
        enc.Encrypt(content, pdf.NextNumber());
        pdf.AddStream("", std::string(content.begin(), content.end()));
        pdf.Add("<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>");
        // The encryption dictionary is added as a plain object. Its O and U hex strings are left
        // unencrypted.
        const int encrypt = pdf.Add("<<" + enc.DictionaryBody() + ">>");
        const std::string id = HexString(enc.FileId());
        // The trailer repeats the identifier for both `/ID` entries. Readers derive the key from
        // the first entry, so it must equal `FileId()`.
        lumetra::testing::WriteFile(
            path, pdf.Finish("/Encrypt " + std::to_string(encrypt) + " 0 R/ID[" + id + id + "]"));
        return path;
    }

    lumetra::testing::TempDir dir_;
    int count_ = 0;
};

// The user and owner passwords must each open the text. Giving no password or a wrong one must
// make `pdftotext` fail.
TEST_P(PdfCryptReaders, OpenWithTheUserOrOwnerPasswordOnly) {
    const std::string path = WriteHello(Settings(GetParam(), "user", "owner"));

    auto out = RunTool("pdftotext -upw user '" + path + "' -");
    EXPECT_EQ(out.status, 0) << out.text;
    EXPECT_NE(out.text.find("Hello"), std::string::npos) << out.text;
    out = RunTool("pdftotext -opw owner '" + path + "' -");
    EXPECT_NE(out.text.find("Hello"), std::string::npos) << out.text;

    EXPECT_NE(RunTool("pdftotext '" + path + "' -").status, 0);
    EXPECT_NE(RunTool("pdftotext -upw wrong '" + path + "' -").status, 0);

    out = RunTool("qpdf --check --password=user '" + path + "'");
    EXPECT_NE(out.text.find("No syntax or stream encoding errors"), std::string::npos) << out.text;

    // The owner password recovers the user password from O (algorithm 3.7).
    out = RunTool("qpdf --show-encryption --password=owner '" + path + "'");
    // The revision that `qpdf` reports must match the level: R 3 at 128 bits and R 2 at 40 bits.
    // With all permissions granted the word is -4 at both levels.
    const bool r3 = GetParam() == TgtPDFEncryptionLevel::el128bit;
    EXPECT_NE(out.text.find(r3 ? "R = 3" : "R = 2"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("P = -4"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("User password = user"), std::string::npos) << out.text;
}

// With an empty user password, readers open the file without being given a password.
TEST_P(PdfCryptReaders, EmptyUserPasswordOpensWithoutOne) {
    const std::string path = WriteHello(Settings(GetParam(), "", "owner"));
    const auto out = RunTool("pdftotext '" + path + "' -");
    EXPECT_EQ(out.status, 0) << out.text;
    EXPECT_NE(out.text.find("Hello"), std::string::npos) << out.text;
}

// Removing print and copy must show as "no" in `pdfinfo`, while change and annotate stay "yes" at
// both levels.
TEST_P(PdfCryptReaders, ReadersSeeThePermissions) {
    const std::string path =
        WriteHello(Settings(GetParam(), "", "owner", AllBut({Type::AllowPrint, Type::AllowCopy})));
    const auto out = RunTool("pdfinfo '" + path + "'");
    EXPECT_NE(out.text.find("print:no copy:no change:yes addNotes:yes"), std::string::npos)
        << out.text;
}

// The lambda names the two instances `Rc4_40` and `Rc4_128` in the reported test names.
INSTANTIATE_TEST_SUITE_P(Levels, PdfCryptReaders,
                         ::testing::Values(TgtPDFEncryptionLevel::el40bit,
                                           TgtPDFEncryptionLevel::el128bit),
                         [](const auto& info) {
                             return info.param == TgtPDFEncryptionLevel::el40bit ? "Rc4_40"
                                                                                 : "Rc4_128";
                         });

}  // namespace
}  // namespace lumetra::pdf
