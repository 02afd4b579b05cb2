// Installing a preload pack: the loader and the ".fob"/".foc" files are
// copied, a ".fod" archive is copied when the data folder has none and
// merged item by item into one it has, keeping every item of both.
#include <gtest/gtest.h>

#include "core/file.h"
#include "core/strings.h"
#include "game/loader.h"
#include "tests/core/test_util.h"
#include "tests/storage/test_support.h"

using namespace Zarvo;

TEST(PreloadPack, CopiesFilesAndMergesTheArchive) {
  WString root = ZarvoTest::ScratchDir();
  WString data = root + u"\\data";
  CreateDirectoryTree(root + u"\\pack");
  CreateDirectoryTree(data);
  WString saved = GetCurrentDir();
  ASSERT_TRUE(SetCurrentDir(root));
  ASSERT_TRUE(ZarvoTest::WriteBytes(u"pack\\zarvo3d.lod", "loader"));
  ASSERT_TRUE(ZarvoTest::WriteBytes(u"pack\\pack.fob", "fob"));
  ASSERT_TRUE(ZarvoTest::WriteBytes(u"pack\\pack.foc", "foc"));
  StorageTest::MakeArchive(u"pack\\pack.fod", {{"a", "from the pack"}, {"shared", "new"}});

  // No archive in the data folder yet: copied.
  EXPECT_TRUE(InstallPreloadPack(u"pack", data));
  EXPECT_EQ(ZarvoTest::ReadAllBytes(data + u"\\zarvo3d.lod"), "loader");
  EXPECT_EQ(ZarvoTest::ReadAllBytes(data + u"\\pack.fob"), "fob");
  EXPECT_EQ(ZarvoTest::ReadAllBytes(data + u"\\pack.foc"), "foc");
  EXPECT_TRUE(FilesEqual(u"pack\\pack.fod", data + u"\\pack.fod"));

  // An archive there: merged, keeping its own items.
  ASSERT_TRUE(DeleteFileForced(data + u"\\pack.fod"));
  StorageTest::MakeArchive(data + u"\\pack.fod", {{"mine", "player's"}, {"shared", "old"}});
  EXPECT_TRUE(InstallPreloadPack(u"pack", data));
  StorageTest::Items items;
  ASSERT_TRUE(StorageTest::ReadItems(data + u"\\pack.fod", items));
  EXPECT_EQ(items.size(), 3u);
  EXPECT_EQ(items[StorageTest::KeyOf("a")], "from the pack");
  EXPECT_EQ(items[StorageTest::KeyOf("mine")], "player's");
  EXPECT_EQ(items[StorageTest::KeyOf("shared")], "new");

  // An archive that cannot be opened fails the install.
  ASSERT_TRUE(ZarvoTest::WriteBytes(data + u"\\pack.fod", "not an archive"));
  EXPECT_FALSE(InstallPreloadPack(u"pack", data));
  SetCurrentDir(saved);
}
