// Safe loading and atomic saving of XML documents.
#include "platform/XmlFile.h"

#include "app/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace azimbra;
using azimbra::test::ReadAll;
using azimbra::test::TempFolder;
using azimbra::test::WriteAll;

TEST(XmlFile, RejectsTextsWithoutAUsableRoot) {
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"declaration only", "<?xml version=\"1.0\"?>"},
        {"comment only", "<!-- nothing -->"},
        {"garbage", "\x01\x02 not xml at all }{"},
        {"unclosed root", "<AzimbraConfig><Com>1</Com>"},
        {"mismatched tags", "<a><b></a></b>"},
        // Input that ends inside a UTF-8 sequence made the parser step past its buffer.
        {"ends in a 3-byte lead", "<a>\xE4"},
        {"ends in a 4-byte lead", std::string("<a t='\xF0")},
        {"ends after two of four bytes", std::string("<a>\xF0\x9F")},
        {"lead byte in a tag name", std::string("<\xE4")},
    };
    TempFolder folder;
    // Each text is tried both as text and as a file holding the same bytes, so ParseXmlText and
    // LoadXmlFile must both reject it. The same file name is reused and rewritten for each case.
    for (const auto& c : cases) {
        TiXmlDocument fromText;
        EXPECT_FALSE(ParseXmlText(c.text, fromText)) << c.name;
        const std::string path = folder.File("case.xml");
        WriteAll(path, c.text);
        TiXmlDocument fromFile;
        EXPECT_FALSE(LoadXmlFile(path, fromFile)) << c.name;
    }
}

TEST(XmlFile, LoadsAWellFormedFileAndNormalisesLineEnds) {
    TempFolder folder;
    const std::string path = folder.File("doc.xml");
    // The file uses CRLF line ends, with a CRLF and a lone CR inside CDATA. Loading turns both
    // into "\n", so "a\r\nb\rc" must come back as "a\nb\nc".
    WriteAll(
        path,
        "<?xml version=\"1.0\"  encoding=\"UTF-8\">\r\n<Root>\r\n<Text><![CDATA[a\r\nb\rc]]></Text>"
        "</Root>\r\n");
    TiXmlDocument doc;
    ASSERT_TRUE(LoadXmlFile(path, doc));
    ASSERT_NE(doc.RootElement(), nullptr);
    EXPECT_STREQ(doc.RootElement()->Value(), "Root");
    const char* text = doc.RootElement()->FirstChildElement("Text")->GetText();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "a\nb\nc");
}

TEST(XmlFile, MissingFileIsAFailure) {
    TempFolder folder;
    TiXmlDocument doc;
    EXPECT_FALSE(LoadXmlFile(folder.File("absent.xml"), doc));
    // A folder's path can be opened on some systems, so it must fail like a missing file.
    EXPECT_FALSE(LoadXmlFile(folder.Path(), doc)); // a folder is not a file
}

TEST(XmlFile, ReloadingIntoTheSameDocumentDropsTheOldContent) {
    TiXmlDocument doc;
    ASSERT_TRUE(ParseXmlText("<First/>", doc));
    ASSERT_TRUE(ParseXmlText("<Second/>", doc));
    EXPECT_STREQ(doc.RootElement()->Value(), "Second");
    // A null next sibling shows ParseXmlText cleared the document first instead of adding Second
    // beside First.
    EXPECT_EQ(doc.RootElement()->NextSiblingElement(), nullptr);
}

TEST(XmlFile, SaveReplacesTheFileAndLeavesNoTemporaryBehind) {
    TempFolder folder;
    const std::string path = folder.File("out.xml");
    // The old content is longer than the new document, so a write in place without truncation
    // would leave trailing bytes and the load below would fail.
    WriteAll(path, "old content that is much longer than the new document will be ......");
    TiXmlDocument doc;
    ASSERT_TRUE(ParseXmlText("<Root><A>1</A></Root>", doc));
    ASSERT_TRUE(SaveXmlFile(doc, path));
    TiXmlDocument back;
    ASSERT_TRUE(LoadXmlFile(path, back));
    EXPECT_STREQ(back.RootElement()->FirstChildElement("A")->GetText(), "1");
    // Exactly one entry in the folder means no temporary file was left behind by the save.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(XmlFile, SaveFollowsASymbolicLink) {
    TempFolder folder;
    const std::string real = folder.File("real.xml");
    const std::string link = folder.File("link.xml");
    WriteAll(real, "<Old/>");
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    TiXmlDocument doc;
    ASSERT_TRUE(ParseXmlText("<New/>", doc));
    ASSERT_TRUE(SaveXmlFile(doc, link));
    // The link must stay a link while its target receives the new content; "<New />" is how the
    // library prints an empty element.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(ReadAll(real).find("<New />"), std::string::npos);
}

TEST(XmlFile, SaveRefusesAReadOnlyFileAndAMissingFolder) {
    TempFolder folder;
    const std::string path = folder.File("locked.xml");
    WriteAll(path, "<Locked/>");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    TiXmlDocument doc;
    ASSERT_TRUE(ParseXmlText("<New/>", doc));
    if (::access(path.c_str(), W_OK) != 0) { // root may write anything
        EXPECT_FALSE(SaveXmlFile(doc, path));
        EXPECT_EQ(ReadAll(path), "<Locked/>");
    }
    // A missing folder and an empty path must both fail rather than create anything.
    EXPECT_FALSE(SaveXmlFile(doc, folder.File("no/such/folder.xml")));
    EXPECT_FALSE(SaveXmlFile(doc, ""));
}
