// Trust: publisher keys, the judge, the edition's lists, the path rules and,
// under Wine, the held file with real signed, forged and tampered programs.
#include "core/trust.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/format.h"
#include "core/shell.h"
#include "core/strings.h"
#include "tests/core/test_util.h"

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include "core/system.h"
#endif

using namespace Zarvo;

namespace {

// Checks how a program file is accepted before its code is used. Publisher keys are parsed from
// text and pinned in a TrustLists, which an edition's text may partly replace; JudgeFile then
// weighs the facts found about a file against those lists. The first tests feed it made-up facts,
// so every verdict can be reached without real certificates. Later ones go through HeldFile, which
// opens a file, examines it and judges it while keeping it open. The rest cover the path forms
// allowed, the access lists of created folders and where DLLs are searched for, mostly on Windows
// alone.
std::string S(const WString& text) { return ToUtf8(text); }

// Fills the key with consecutive bytes from the given start, so different starts give different
// keys: Key(0xA0) runs from a0 to bf. The cast wraps past 255. The name is only a label beside the
// key.
PublisherKey Key(_byte fill, const _char* name = u"") {
  PublisherKey key;
  for (_dword i = 0; i < kPublisherKeyBytes; ++i) key.key[i] = _byte(fill + i);
  key.name = name;
  return key;
}

TEST(Trust, PublisherKeyText) {
  const WString hex = PublisherKeyText(Key(0xA0).key);
  EXPECT_EQ(S(hex), "a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbdbebf");
  PublisherKey parsed;
  // The blanks between key and name and after the name must be dropped, while the one inside the
  // name stays.
  ASSERT_TRUE(ParsePublisherKey(hex + u"  Zarvo Games 运营 ", parsed));
  // The key compared with has no name, so SameKey must go by the key bytes alone.
  EXPECT_TRUE(parsed.SameKey(Key(0xA0)));
  EXPECT_EQ(S(parsed.name), "Zarvo Games 运营");
  WString upper;
  // Taking 32 from a lower-case ASCII letter gives its capital: 'a' is 97 and 'A' is 65. Digits
  // pass through unchanged.
  for (_dword i = 0; i < hex.Length(); ++i) upper += (hex[i] >= u'a' && hex[i] <= u'f') ? _char(hex[i] - 32) : hex[i];
  ASSERT_TRUE(ParsePublisherKey(upper, parsed));
  EXPECT_TRUE(parsed.SameKey(Key(0xA0)));
  // The same object was filled with a name by the parse before, so parsing a bare key has to clear
  // it.
  EXPECT_EQ(S(parsed.name), "");
  // A name alone, a short key, a key run into its name, a stray digit: no key.
  for (const WString& bad : {WString(u"Zarvo Test Publisher"), hex.Left(63), hex + u"x name", hex.Left(63) + u"g",
                             WString()})
    EXPECT_FALSE(ParsePublisherKey(bad, parsed)) << S(bad);
}

TEST(Trust, OnlyAPinnedKeyPasses) {
  TrustLists lists;
  lists.publishers.Append(Key(1, u"Zarvo Test Publisher"));
  lists.publishers.Append(Key(100, u"Zarvo Test Publisher (renewed)"));
  // Stands for an unsigned loader accepted by its content. The rows below reach this digest again
  // by hashing the same eight bytes.
  lists.digests.Append(Md5("accepted", 8));
  // Builds the facts an examination would deliver. A result of 0 means the signature verified;
  // signerRead says whether the signer field may be used at all.
  auto Found = [](_dword result, bool read, PublisherKey signer, Digest md5 = Digest()) {
    FileExamination f;
    f.verifyResult = result;
    f.signerRead = read;
    f.signer = signer;
    f.md5 = md5;
    return f;
  };
  struct Case {
    const char* what;
    FileExamination found;
    // Whether an unsigned file may pass by its digest. The same accepted digest is Unsigned with
    // false and Trusted with true.
    bool digestsAllowed;
    TrustVerdict verdict;
  } cases[] = {
      {"pinned key", Found(0, true, Key(1, u"Zarvo Test Publisher")), false, TrustVerdict::Trusted},
      {"second pinned key", Found(0, true, Key(100, u"anything")), false, TrustVerdict::Trusted},
      // The forger's certificate: the trusted name, a key of its own.
      {"trusted name, other key", Found(0, true, Key(7, u"Zarvo Test Publisher")), false,
       TrustVerdict::UnknownPublisher},
      {"signer unreadable", Found(0, false, Key(1)), false, TrustVerdict::BadSignature},
      {"tampered", Found(0x80096010u, true, Key(1)), false, TrustVerdict::BadSignature},
      {"revoked", Found(kTrustRevoked, true, Key(1)), false, TrustVerdict::Revoked},
      {"unsigned program", Found(kTrustNoSignature, false, PublisherKey(), Md5("accepted", 8)), false,
       TrustVerdict::Unsigned},
      {"unsigned accepted loader", Found(kTrustNoSignature, false, PublisherKey(), Md5("accepted", 8)), true,
       TrustVerdict::Trusted},
      {"unsigned other loader", Found(kTrustNoSignature, false, PublisherKey(), Md5("other", 5)), true,
       TrustVerdict::Unsigned},
  };
  // A verified result is not enough by itself: the signer must also have been read, and its key
  // must be in the list. A failed result wins over a pinned key, as the tampered and revoked rows
  // show with Key(1).
  for (const Case& c : cases) EXPECT_EQ(JudgeFile(c.found, lists, c.digestsAllowed), c.verdict) << c.what;
  // With no publishers to compare with, a well-signed file gets a verdict of its own instead of
  // UnknownPublisher, so a missing list can be told from a wrong signer.
  EXPECT_EQ(JudgeFile(Found(0, true, Key(1)), TrustLists(), false), TrustVerdict::NoPublisherList);
  // No digests: no unsigned file passes, not even one whose digest reads as zero.
  EXPECT_EQ(JudgeFile(Found(kTrustNoSignature, false, PublisherKey()), TrustLists(), true), TrustVerdict::Unsigned);
}

TEST(Trust, EditionListsReplaceTheBuildsListsTheyName) {
  // Makes the lists anew for each case, because ApplyEditionTrust changes the ones it is given.
  auto Build = [] {
    TrustLists lists;
    lists.publishers.Append(Key(1, u"Zarvo Test Publisher"));
    lists.digests.Append(Md5("build", 5));
    lists.support = u"support@zarvo.example";
    return lists;
  };
  // Mixed case on purpose: the digest must parse either way and is printed back in lower case
  // further down.
  const std::string digest = "0123456789abcdef0123456789ABCDEF";
  const std::string k2 = S(PublisherKeyText(Key(2).key)), k3 = S(PublisherKeyText(Key(3).key));
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> publishers;  // "<first byte> <name>"
    // True when the build's digest must survive, which includes the case where the edition's own
    // digest line is too short to parse.
    bool buildDigest;                     // else the edition's one digest
    std::string support, blockList;
  } cases[] = {
      {"nothing named", "", {"1 Zarvo Test Publisher"}, true, "support@zarvo.example", "http://build/dev/bl"},
      {"keys only", "publisherKey=" + k2 + " Sample Publisher\r\npublisherKey=" + k3 + "\r\n",
       {"2 Sample Publisher", "3 "}, true, "support@zarvo.example", "http://build/dev/bl"},
      {"everything", "publisherKey=" + k2 + " 运营商\nloaderDigest=" + digest +
                         "\nblockListUrl=http://op/dev/bl\nsupportUrl=help@op\nstartFolderConfig=no\n",
       {"2 运营商"}, false, "help@op", "http://op/dev/bl"},
      // A name without a key trusts nothing and replaces nothing.
      {"bad lines skipped", "publisher=Zarvo Test Publisher\npublisherKey=12 x\nloaderDigest=12\nowner=x\nno equals\n",
       {"1 Zarvo Test Publisher"}, true, "support@zarvo.example", "http://build/dev/bl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TrustLists lists = Build();
    WString blockList = u"http://build/dev/bl";
    // Works on the lists and the block list address in place. Only what the text validly names is
    // replaced; two publisherKey lines both end up in the new list, in their order.
    ApplyEditionTrust(c.text.data(), c.text.size(), lists, blockList);
    std::vector<std::string> publishers;
    // The first key byte identifies the key, since Key(2) starts with 2. A key without a name
    // leaves the blank at the end, as in "3 ".
    for (const PublisherKey& p : lists.publishers) publishers.push_back(std::to_string(p.key[0]) + " " + S(p.name));
    EXPECT_EQ(publishers, c.publishers);
    // One digest in every case shows that an edition's digest takes the place of the build's
    // instead of being added to it.
    ASSERT_EQ(lists.digests.Length(), 1u);
    EXPECT_EQ(lists.digests[0] == Md5("build", 5), c.buildDigest);
    if (!c.buildDigest) {
      EXPECT_EQ(S(DigestToText(lists.digests[0])), "0123456789abcdef0123456789abcdef");
    }
    EXPECT_EQ(S(lists.support), c.support);
    EXPECT_EQ(S(blockList), c.blockList);
    // The setting is on unless the text says no, which only the "everything" case does.
    EXPECT_EQ(lists.startFolderConfig, std::string(c.what) != "everything");
  }
}

TEST(Trust, CodeIsReadOnlyFromPlainLocalPaths) {
  struct Case {
    const char16_t* path;
    // Relative names count as plain. A colon is accepted only after a drive letter, which rules
    // out streams, devices and URLs, and two leading slashes of either kind are refused, even when
    // mixed.
    bool plain;
  } cases[] = {
      {u"C:\\games\\zarvo3d.lod", true},
      {u"zarvosetup.exe", true},
      {u"cache\\zarvo3d.lod", true},
      {u"\\\\server\\share\\zarvo3d.lod", false},
      {u"//server/share/zarvo3d.lod", false},
      {u"\\\\?\\UNC\\server\\share\\x.lod", false},
      {u"\\\\.\\pipe\\x", false},
      {u"\\\\?\\Volume{1234}\\x.lod", false},
      {u"\\/server\\share\\x.lod", false},
      {u"http://host@80/DavWWWRoot/x.lod", false},
      {u"file://host/x.lod", false},
      {u"C:\\x.lod:stream", false},
      {u"COM1:", false},
      {u"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPlainLocalPath(c.path), c.plain) << S(c.path);
  // This looser check also takes the "\\?\" prefix when a drive letter follows. It suits the
  // resolved path of an open file, which is tested with it below.
  EXPECT_TRUE(IsDriveLetterPath(u"\\\\?\\C:\\x\\y.dll"));
  EXPECT_TRUE(IsDriveLetterPath(u"z:\\y.dll"));
  EXPECT_FALSE(IsDriveLetterPath(u"\\\\?\\UNC\\server\\share\\y.dll"));
  EXPECT_FALSE(IsDriveLetterPath(u"\\\\server\\share\\y.dll"));
  EXPECT_FALSE(IsDriveLetterPath(u"\\\\?\\Volume{1234}\\y.dll"));
}

// An unsigned file is judged by the digest of the held bytes.
TEST(Trust, HeldUnsignedFileByItsDigest) {
  WString dir = ZarvoTest::ScratchDir();
  WString path = dir + u"\\loader.lod";
#ifdef _WIN32
  // An unsigned program (the trust service tells other files apart).
  ASSERT_TRUE(CopyFileTo(ZarvoTest::BuildDir() + u"\\bin\\shell_helper.exe", path));
#else
  ASSERT_TRUE(ZarvoTest::WriteBytes(path, "accepted"));
#endif
  TrustLists lists;
  // The digest comes from the very copy judged below, so the test needs no fixed value for the
  // built program.
  lists.digests.Append(FileMd5(path));
  HeldFile held;
  EXPECT_EQ(held.Judge(path, lists, true), TrustVerdict::Trusted);
  // Same file, same lists: without leave to use digests, the match counts for nothing.
  EXPECT_EQ(held.Judge(path, lists, false), TrustVerdict::Unsigned);
  EXPECT_EQ(held.Judge(path, TrustLists(), true), TrustVerdict::Unsigned);
  // The object has just judged an existing file, so this also shows that an earlier verdict does
  // not linger when the next file can't be opened.
  EXPECT_EQ(held.Judge(dir + u"\\missing.lod", lists, true), TrustVerdict::NotHeld);
}

#ifdef _WIN32

WString Helper(const char* name) { return ZarvoTest::BuildDir() + u"\\bin\\" + FromUtf8(name); }

TEST(Trust, RealSignaturesUnderTheHeldHandle) {
  TrustLists lists;
  PublisherKey pinned;
  // The key comes from the build's settings. If it did not parse, the cases below would all fail
  // for a misleading reason, so the test stops here.
  ASSERT_TRUE(ParsePublisherKey(ZARVO_TEST_PUBLISHER_KEY, pinned));
  lists.publishers.Append(pinned);
  struct Case {
    const char* file;
    TrustVerdict verdict;
    // The forged file has a readable signer and fails on the key; the tampered one fails before a
    // signer is reported.
    bool signerRead;
  } cases[] = {
      {"shell_helper_signed.exe", TrustVerdict::Trusted, true},
      // Made with a fresh key under the trusted name.
      {"shell_helper_forged.exe", TrustVerdict::UnknownPublisher, true},
      {"shell_helper_tampered.exe", TrustVerdict::BadSignature, false},
      {"shell_helper.exe", TrustVerdict::Unsigned, false},
  };
  for (const Case& c : cases) {
    HeldFile held;
    FileExamination found;
    EXPECT_EQ(held.Judge(Helper(c.file), lists, false, &found), c.verdict) << c.file;
    EXPECT_EQ(found.signerRead, c.signerRead) << c.file;
    if (c.signerRead) {
      // Holds for the forged file too, so the name alone could not tell the two apart.
      EXPECT_EQ(S(found.signer.name), "Zarvo Test Publisher") << c.file;
    }
  }
}

TEST(Trust, AHeldFileCannotBeChangedOrDeleted) {
  WString dir = ZarvoTest::ScratchDir();
  WString path = dir + u"\\held.exe";
  ASSERT_TRUE(CopyFileW(reinterpret_cast<const wchar_t*>(Helper("shell_helper_signed.exe").Str()),
                        reinterpret_cast<const wchar_t*>(path.Str()), FALSE));
  {
    // The inner block sets how long the file is held: the checks inside rely on the open handle,
    // the deletion after it on its release.
    HeldFile held;
    ASSERT_TRUE(held.Open(path));
    const wchar_t* p = reinterpret_cast<const wchar_t*>(path.Str());
    // This open shares everything, so a refusal can only come from what the held handle itself
    // denies.
    HANDLE writer = CreateFileW(p, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, _null,
                                OPEN_EXISTING, 0, _null);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    EXPECT_FALSE(DeleteFileW(p));
    // Windows needs delete sharing from every open handle for a rename as well as for a deletion,
    // so holding the file blocks both.
    EXPECT_FALSE(MoveFileW(p, reinterpret_cast<const wchar_t*>((dir + u"\\moved.exe").Str())));
    // Others may still read it (the system maps and starts it so).
    HANDLE reader = CreateFileW(p, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, _null, OPEN_EXISTING, 0, _null);
    // This reader does not share writing, so it could not open the file if the held handle had
    // write access.
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    EXPECT_TRUE(IsDriveLetterPath(held.FinalPath())) << S(held.FinalPath());
  }
  // Succeeds only if the end of the block closed the handle, and so shows that nothing else was
  // keeping the file from deletion.
  EXPECT_TRUE(DeleteFileW(reinterpret_cast<const wchar_t*>(path.Str())));
}

// A folder the client makes outside the profile gets an access list of its
// own: the user, the administrators and the system, nothing inherited.
// (Wine accepts the list but keeps no access lists on its drives, so this
// runs on Windows only.)
TEST(Trust, OwnFoldersOutsideTheProfileAreTheUsersAlone) {
  // Only Wine's ntdll.dll exports this function, so finding it tells the two systems apart at run
  // time.
  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) GTEST_SKIP() << "Wine keeps no access lists";
  WString outside = ZarvoTest::ScratchDir() + u"\\cache\\zarvo";
  // Were the build folder inside the profile, CreateOwnFolder would take its other branch and the
  // checks below would not apply.
  ASSERT_FALSE(InUserProfile(outside));
  ASSERT_TRUE(CreateOwnFolder(outside));
  PACL dacl = _null;
  PSECURITY_DESCRIPTOR descriptor = _null;
  // The list returned points into the descriptor, so it is valid only until the descriptor is
  // freed and is never freed itself.
  ASSERT_EQ(GetNamedSecurityInfoW(reinterpret_cast<const wchar_t*>(outside.Str()), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION, _null, _null, &dacl, _null, &descriptor),
            DWORD(ERROR_SUCCESS));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  // The protected flag is what keeps inheritable entries of the parent folder out of this list.
  EXPECT_TRUE(control & SE_DACL_PROTECTED);
  // Having no list at all would mean full access for everyone on Windows, the opposite of an empty
  // list, so it has to be ruled out before counting entries.
  ASSERT_NE(dacl, nullptr);
  EXPECT_EQ(dacl->AceCount, 3);
  // Everyone ("WD") and the users ("BU") have no entry.
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = _null;
    ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
    wchar_t* sid = _null;
    // An entry stores its SID inline, beginning at SidStart, so the address of that field is the
    // SID. The text is allocated by the system and must go back through LocalFree.
    ASSERT_TRUE(ConvertSidToStringSidW(&ace->SidStart, &sid));
    EXPECT_NE(std::wstring(sid), L"S-1-1-0");
    EXPECT_NE(std::wstring(sid), L"S-1-5-32-545");
    LocalFree(sid);
  }
  LocalFree(descriptor);
  // Inside the profile the folder keeps what it inherits.
  WString inside = GetUserProfileDir() + u"\\zarvo\\own-folder-test";
  // Removes what an interrupted run may have left, so that CreateOwnFolder really makes the
  // folder.
  DeleteDirectoryTree(inside);
  ASSERT_TRUE(InUserProfile(inside));
  ASSERT_TRUE(CreateOwnFolder(inside));
  descriptor = _null;
  ASSERT_EQ(GetNamedSecurityInfoW(reinterpret_cast<const wchar_t*>(inside.Str()), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION, _null, _null, &dacl, _null, &descriptor),
            DWORD(ERROR_SUCCESS));
  control = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  // No protected flag means the parent's entries still flow in, which is what the profile relies
  // on.
  EXPECT_FALSE(control & SE_DACL_PROTECTED);
  LocalFree(descriptor);
  // This folder lies in the real user profile, not in the scratch folder, so the test has to clear
  // it away itself.
  DeleteDirectoryTree(inside);
}

// After RestrictDllSearch a DLL planted in the current directory is not
// found by its bare name; by its full path it still loads.
TEST(Trust, TheCurrentDirectoryIsNoPlaceForDlls) {
  WString dir = ZarvoTest::ScratchDir();
  WString planted = dir + u"\\zarvo_planted.dll";
  // A program image under a DLL name will do, since the test only asks whether it can be found and
  // loaded.
  ASSERT_TRUE(CopyFileTo(Helper("shell_helper.exe"), planted));
  WString before = GetCurrentDir();
  ASSERT_TRUE(SetCurrentDir(dir));
  HMODULE found = LoadLibraryW(L"zarvo_planted.dll");  // the system's default search: found
  // Proves that the planted file is reachable and loadable; without this, the failed load after
  // the restriction would prove nothing.
  EXPECT_NE(found, nullptr);
  // The module must be gone before the next attempt, because Windows answers a bare name with a
  // module already loaded under it, without searching.
  if (found) FreeLibrary(found);
  // Applies to the whole process and is not undone here, so tests that run later load their DLLs
  // under it too.
  RestrictDllSearch();
  found = LoadLibraryW(L"zarvo_planted.dll");
  EXPECT_EQ(found, nullptr);
  if (found) FreeLibrary(found);
  HMODULE full = LoadLibraryW(reinterpret_cast<const wchar_t*>(planted.Str()));
  EXPECT_NE(full, nullptr);
  if (full) FreeLibrary(full);
  // The current directory also belongs to the whole process, so it is put back for the tests that
  // follow.
  SetCurrentDir(before);
  // System DLLs come from the system folder by full path.
  EXPECT_NE(LoadSystemLibrary(u"wintrust.dll"), nullptr);
  // The planted file exists and loads by its full path, but it is not in the system folder, the
  // only place this function may look.
  EXPECT_EQ(LoadSystemLibrary(u"zarvo_planted.dll"), nullptr);
}

TEST(Trust, SharesAndDevicesAreNotHeld) {
  for (const char16_t* path : {u"\\\\127.0.0.1\\c$\\x.exe", u"\\\\.\\NUL", u"//127.0.0.1/share/x.exe"}) {
    HeldFile held;
    EXPECT_FALSE(held.Open(path)) << S(path);
    // The reason has to be the form of the path, not a failed open, so the result does not depend
    // on whether the share or device exists.
    EXPECT_EQ(held.OpenFailure(), TrustVerdict::NotLocal) << S(path);
  }
}

#endif

}  // namespace
