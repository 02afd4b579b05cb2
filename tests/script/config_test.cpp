// Boxed configuration files: the reader, the writer and running them.
#include <lua.hpp>

#include <cstring>

#include "core/file.h"
#include "script/config_box.h"
#include "script_test_support.h"

using namespace Zarvo;
using ZarvoTest::ScriptTest;

namespace {

// Builds box images byte by byte.
struct Box {
  std::string mBytes;
  Box& Word(_dword v) {
    for (int i = 0; i < 4; ++i) mBytes.push_back(char(_byte(v >> (8 * i))));
    return *this;
  }
  Box& Bytes(const std::string& s) {
    mBytes += s;
    return *this;
  }
  Box& Byte(_byte b) {
    mBytes.push_back(char(b));
    return *this;
  }
  Box& Header(_dword arrayCount, _dword entryCount, char fill = 'h') {
    Word(arrayCount).Word(entryCount);
    return Bytes(std::string(16, fill));
  }
  Box& Value(char fill) { return Bytes(std::string(8, fill)); }
  Box& Entry(bool nested, char fill = 'e') {
    std::string raw(24, fill);
    raw[21] = nested ? 4 : 1;
    return Bytes(raw);
  }
  Box& Start(const std::string& name) { return Bytes("LUC1").Word(_dword(name.size())).Bytes(name); }
  Box& String(const std::string& s) { return Word(_dword(s.size())).Bytes(s); }
  Box& EndStrings() { return Word(0xFFFFFFFFu); }
};

// "cfg" with strings a, b, and a root of two array entries (a value and a
// nested node with one entry) and one entry followed by an empty node.
std::string SampleBox(bool duplicate = false) {
  Box b;
  b.Start("cfg").String("a").String("b");
  if (duplicate) b.String("a");
  b.EndStrings();
  b.Header(2, 1).Byte(1).Value('v').Byte(4).Header(0, 1, 'n').Entry(false).Entry(true).Header(0, 0, 'z');
  return b.mBytes;
}

}  // namespace

TEST(ConfigBox, ReadsTheLayout) {
  std::string image = SampleBox(true);
  ConfigTree* tree = ReadConfigBox(image.data(), _dword(image.size()));
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->mName, "cfg");
  ASSERT_EQ(ConfigStringCount(*tree), 2u);  // each distinct string once
  EXPECT_EQ(ConfigString(*tree, 0), "a");
  EXPECT_EQ(ConfigString(*tree, 1), "b");
  const ConfigNode& root = tree->mRoot;
  ASSERT_EQ(root.mArray.Length(), 2u);
  EXPECT_EQ(root.mArray[0].mType, 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(root.mArray[0].mValue), 8), "vvvvvvvv");
  ASSERT_NE(root.mArray[1].mChild, nullptr);
  EXPECT_EQ(root.mArray[1].mChild->mHash.Length(), 1u);
  ASSERT_EQ(root.mHash.Length(), 1u);
  ASSERT_NE(root.mHash[0].mChild, nullptr);
  EXPECT_EQ(root.mHash[0].mChild->mHeader[8], 'z');
  delete tree;
}

TEST(ConfigBox, WritesWhatItReads) {
  std::string image = SampleBox();
  ConfigTree* tree = ReadConfigBox(image.data(), _dword(image.size()));
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(WriteConfigBox(*tree, "_G.cfg"), image);
  delete tree;
}

TEST(ConfigBox, MalformedBoxesNeverOverrun) {
  std::string image = SampleBox();
  // Every prefix: refused while the name does not fit, read quietly after.
  for (size_t n = 0; n <= image.size(); ++n) {
    std::string prefix = image.substr(0, n);
    ConfigTree* tree = ReadConfigBox(prefix.data(), _dword(prefix.size()));
    EXPECT_EQ(tree != nullptr, n >= 11) << n;
    delete tree;
  }
  // Counts far beyond the data stop at its end.
  Box huge;
  huge.Start("x").EndStrings().Header(0xFFFFFFFFu, 0xFFFFFFFFu).Byte(1).Value('v').Byte(1);
  ConfigTree* tree = ReadConfigBox(huge.mBytes.data(), _dword(huge.mBytes.size()));
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->mRoot.mArray.Length(), 1u);
  delete tree;
  // A string longer than the data, a name longer than the data.
  Box longString;
  longString.Start("x").Word(1000).Bytes("abc");
  tree = ReadConfigBox(longString.mBytes.data(), _dword(longString.mBytes.size()));
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(ConfigStringCount(*tree), 0u);
  delete tree;
  Box longName;
  longName.Bytes("LUC1").Word(0xFFFFFFF0u).Bytes("abc");
  EXPECT_EQ(ReadConfigBox(longName.mBytes.data(), _dword(longName.mBytes.size())), nullptr);
  // Nesting beyond the limit is refused.
  Box deep;
  deep.Start("x").EndStrings();
  for (_dword i = 0; i <= kConfigMaxDepth + 1; ++i) deep.Header(1, 0).Byte(4);
  deep.Header(0, 0);
  EXPECT_EQ(ReadConfigBox(deep.mBytes.data(), _dword(deep.mBytes.size())), nullptr);
  EXPECT_EQ(ReadConfigBox("LUA1xxxxxxxx", 12), nullptr);
}

TEST_F(ScriptTest, BoxedFilesNeedTheConfigLibrary) {
  std::string image = SampleBox();
  ScriptStream stream = {image.data(), _dword(image.size()), u"cfg.luc"};
  mLog.Clear();
  mManager->RunBuffer(stream, kResultDiscard);
  EXPECT_EQ(mLog.mTrace,
            std::vector<std::string>{"[LS] Can't load boxed config cfg.luc: the __luaconf library is missing"});
  // A buffer that starts with the magic is never run as Lua text.
  const char text[] = "LUC1 = 5";
  ScriptStream lua = {text, _dword(sizeof text - 1), u"fake.lua"};
  mManager->RunBuffer(lua, kResultDiscard);
  EXPECT_EQ(Text("LUC1"), "nil");
}

TEST_F(ScriptTest, BoxedFilesGoThroughTheConfigLibrary) {
  ASSERT_TRUE(Run("__luaconf = {box = function(host) return {host = host} end}"));
  std::string image = SampleBox();
  ScriptStream stream = {image.data(), _dword(image.size()), u"cfg.luc"};
  mManager->RunBuffer(stream, kResultDiscard);
  EXPECT_EQ(Text("type(cfg.host), cfg.host == cfg_host"), "userdata, true");
  // A name that is not a plain identifier never reaches the generated chunk.
  Box bad;
  bad.Start("x = 1 y").EndStrings().Header(0, 0);
  ScriptStream evil = {bad.mBytes.data(), _dword(bad.mBytes.size()), u"evil.luc"};
  mLog.Clear();
  mManager->RunBuffer(evil, kResultDiscard);
  EXPECT_EQ(mLog.mTrace, std::vector<std::string>{"[LS] Can't load boxed config evil.luc: bad name"});
  EXPECT_EQ(Text("x"), "nil");
  // Malformed nodes are refused with their log line.
  Box deep;
  deep.Start("d").EndStrings();
  for (_dword i = 0; i <= kConfigMaxDepth + 1; ++i) deep.Header(1, 0).Byte(4);
  ScriptStream deepStream = {deep.mBytes.data(), _dword(deep.mBytes.size()), u"deep.luc"};
  mLog.Clear();
  mManager->RunBuffer(deepStream, kResultDiscard);
  EXPECT_EQ(mLog.mTrace, std::vector<std::string>{"[LS] Load config nodes failed"});
}

TEST_F(ScriptTest, SaveConfig) {
  std::string image = SampleBox();
  ConfigTree* tree = ReadConfigBox(image.data(), _dword(image.size()));
  ASSERT_NE(tree, nullptr);
  const _char* path = u"script_config_test.luc";
  mLog.Clear();
  EXPECT_TRUE(mManager->SaveConfig(tree, u"_G.cfg", path));
  FileData saved;
  ASSERT_TRUE(ReadFileData(saved, path));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved.Bytes()), saved.Length()), image);
  DeleteFileForced(path);
  EXPECT_FALSE(mManager->SaveConfig(nullptr, u"cfg", path));
  // A path below a plain file cannot be created.
  ASSERT_TRUE(WriteWholeFile("x", u"script_config_blocker", 1));
  EXPECT_FALSE(mManager->SaveConfig(tree, u"cfg", u"script_config_blocker/x.luc"));
  DeleteFileForced(u"script_config_blocker");
  EXPECT_EQ(mLog.mTrace, (std::vector<std::string>{"[LS] Convert config needs a conf object",
                                                   "[LS] Can't create file for saving config"}));
  EXPECT_FALSE(FileExists(path));
  delete tree;
}
