/*
 * Checks how the resource module names, stores and hands out file bytes, whether they come from
 * loose files, packs, directories or memory. Each way of adding turns a file name into a key, and
 * GetData brings in the bytes when they are asked for. The tests register something, change or
 * drop what lies behind it, and read again to see where the bytes came from. Two rules recur:
 * loose files replace an existing entry while pack entries do not, and data that cannot be had
 * gives null.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "engine/runtime/GameCore.h"
#include "engine/runtime/KdrPack.h"
#include "engine/runtime/ResourceModule.h"
#include "engine/runtime/ResourceNames.h"
#include "engine/runtime/tests/CoreTestSupport.h"
#include "platform/core/Gbk.h"
#include "platform/core/Path.h"

namespace {

struct ResourceFixture : ::testing::Test {
  LogFixture logs;
  plat::ManualClock ticks{0};
  GameCore core{&ticks};
  ResourceModule* res = new ResourceModule;

  ResourceFixture() { EXPECT_EQ(core.LoadModule(res, true, true), LUMETRA_RETURN_OK); }

  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = logs.Folder() / name;
    EXPECT_TRUE(plat::WriteWholeFile(path, bytes));
    return path;
  }
  // Goes through GetData, so it loads the bytes if they are not in memory. The text for a missing
  // record keeps it apart from an empty one, which gives "".
  std::string Bytes(ResourceKey key) {
    ResourceRecord* r = res->GetData(key);
    if (!r) return "<null>";
    EXPECT_EQ(r->data[r->length], 0);  // always terminated
    return std::string(reinterpret_cast<const char*>(r->data), r->length);
  }
};

}  // namespace

TEST_F(ResourceFixture, NamesTypesAndClasses) {
  struct Case {
    const char* file;
    const char* name;
    const char* type;
    const char* cls;
  };
  // The suffix in the name and the class are chosen separately: c.txt is named c.text but keeps
  // class .txt, and g.kdi is named g.ini but keeps class .kdi. The case of the extension does not
  // matter, and a file without one has the type and class of the empty string.
  const Case cases[] = {
      {"a.PNG", "a.imge", ".png", ".imge"},     {"b.jpeg", "b.imge", ".jpeg", ".imge"},
      {"c.txt", "c.text", ".txt", ".txt"},      {"d.dat", "d.dat", ".dat", ".dat"},
      {"e.sound", "e.sound", ".sound", ".sound"}, {"f.mid", "f.sound", ".mid", ".sound"},
      {"f2.midi", "f2.sound", ".midi", ".sound"}, {"f3.ogg", "f3.sound", ".ogg", ".sound"},
      {"g.kdi", "g.ini", ".kdi", ".kdi"},       {"h.rmvb", "h.vedio", ".rmvb", ".vedio"},
      {"i.LUA", "i.script", ".lua", ".script"}, {"j.html", "j.http", ".html", ".http"},
      {"k", "k", "", ""},
  };
  for (const Case& c : cases) {
    ResourceKey key = res->AddFile(Write(c.file, "x"), nullptr);
    EXPECT_EQ(key, MakeResourceKey(c.name)) << c.file;
    ResourceRecord* r = res->GetData(key);
    ASSERT_NE(r, nullptr) << c.file;
    EXPECT_EQ(r->typeHash, TypeHash(c.type)) << c.file;
    EXPECT_EQ(r->classHash, TypeHash(c.cls)) << c.file;
    EXPECT_EQ(r->flags, kResLoose);
  }
  // A given title replaces the file's own.
  EXPECT_EQ(res->AddFile(Write("z.png", "x"), "Other"), MakeResourceKey("Other.imge"));
  // A file that is not there gives the zero key.
  EXPECT_EQ(res->AddFile(logs.Folder() / "missing.png", nullptr), ResourceKey{});
}

TEST_F(ResourceFixture, LooseFilesReplaceAndAreReadOnFirstUse) {
  ResourceKey key = res->AddFile(Write("x.png", "first"), nullptr);
  // Both names become x.imge, so the second file takes the place of the first under the same key.
  ResourceKey again = res->AddFile(Write("x.bmp", "second"), nullptr);
  EXPECT_EQ(key, again);
  EXPECT_EQ(res->Count(), 1u);
  EXPECT_EQ(res->OpenFileCount(), 0u);  // loose files hold no descriptor

  // Nothing is read until asked for: the bytes are the file's at that time.
  Write("x.bmp", "changed");
  // Seven is the length of "changed"; "second", which the file held when it was registered, has
  // six.
  EXPECT_EQ(res->GetData(key)->length, 7u);
  EXPECT_EQ(Bytes(key), "changed");
  Write("x.bmp", "later");
  EXPECT_EQ(Bytes(key), "changed");  // kept once read

  // A user may drop the bytes; the next read brings them back.
  res->GetData(key)->FreeData();
  EXPECT_EQ(Bytes(key), "later");
  // Building a string from the bare pointer works because the bytes are followed by a zero.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(res->GetBytes(key))), "later");

  EXPECT_EQ(res->GetData(MakeResourceKey("nothing.imge")), nullptr);
  EXPECT_EQ(res->GetBytes(MakeResourceKey("nothing.imge")), nullptr);
  EXPECT_FALSE(res->Exists(MakeResourceKey("nothing.imge")));

  res->FreeByName("x.gif");  // same resource name x.imge
  EXPECT_FALSE(res->Exists(key));
  res->Free(key);  // unknown now: nothing happens
}

TEST_F(ResourceFixture, MemoryDataCanBeReadAgainAfterItsBytesAreDropped) {
  ResourceKey key = res->AddData("blob.png", "abc", 3);
  EXPECT_EQ(key, MakeResourceKey("blob.imge"));
  EXPECT_EQ(Bytes(key), "abc");
  // There is no file to go back to, so the module must be able to supply the bytes again by
  // itself.
  res->GetData(key)->FreeData();
  EXPECT_EQ(Bytes(key), "abc");
  // A null pointer is accepted with length 0 and gives an empty record rather than none.
  ResourceKey empty = res->AddData("none.txt", nullptr, 0);
  EXPECT_EQ(Bytes(empty), "");
}

TEST_F(ResourceFixture, PackEntriesNeverReplaceButLooseFilesReplaceThem) {
  ResourceKey loose = res->AddFile(Write("a.png", "loose"), nullptr);
  CLmPackWriter writer;
  writer.Add("a.bmp", "packed-a");
  writer.Add("b.wav", "packed-b");
  writer.Add("empty.txt", "");
  writer.Add("按钮.png", "gbk");
  ASSERT_TRUE(writer.Save(logs.Folder() / "p.kdr"));

  // Counts the entries in the pack, not those stored: a.bmp becomes a.imge, which the loose file
  // already holds, and is still among the four.
  EXPECT_EQ(res->LoadPack(logs.Folder() / "p.kdr"), 4);
  EXPECT_EQ(res->OpenFileCount(), 1u);  // one shared file for the whole pack
  EXPECT_EQ(Bytes(loose), "loose");
  ResourceKey b = MakeResourceKey("b.sound");
  EXPECT_EQ(Bytes(b), "packed-b");
  EXPECT_EQ(res->GetData(b)->flags, kResPackEntry);
  EXPECT_EQ(res->GetData(b)->classHash, TypeHash(".sound"));
  EXPECT_EQ(Bytes(MakeResourceKey("按钮.imge")), "gbk");
  // An empty entry is empty, not the rest of the pack.
  EXPECT_EQ(Bytes(MakeResourceKey("empty.text")), "");

  // A loose file registered later replaces a pack entry; the pack file stays open.
  EXPECT_EQ(res->AddFile(Write("b.ogg", "newer"), nullptr), b);
  EXPECT_EQ(Bytes(b), "newer");
  EXPECT_EQ(res->OpenFileCount(), 1u);

  // Loading the pack again stores nothing new.
  EXPECT_EQ(res->LoadPack(logs.Folder() / "p.kdr"), 4);
  EXPECT_EQ(Bytes(b), "newer");
  // The four are a, b, empty and the GBK name. Loading the same pack twice adds no keys.
  EXPECT_EQ(res->Count(), 4u);
}

TEST_F(ResourceFixture, PackBytesOutsideTheFileAreNeverHandedOut) {
  CLmPackWriter writer;
  writer.Add("a.png", "aaaa");
  writer.Add("b.png", "bbbb");
  std::string pack = writer.Build();
  ASSERT_TRUE(plat::WriteWholeFile(logs.Folder() / "p.kdr", pack));
  EXPECT_EQ(res->LoadPack(logs.Folder() / "p.kdr"), 2);
  // The same file shrinks before the last entry is read.
  ASSERT_EQ(::truncate((logs.Folder() / "p.kdr").c_str(), static_cast<off_t>(pack.size() - 1)), 0);
  // The last entry now ends one byte past the end of the file. It is refused whole instead of
  // being handed out short, while the entry before it can still be read.
  EXPECT_EQ(res->GetData(MakeResourceKey("b.imge")), nullptr);
  EXPECT_EQ(Bytes(MakeResourceKey("a.imge")), "aaaa");
}

TEST_F(ResourceFixture, PacksThatCannotBeReadAreReported) {
  EXPECT_EQ(res->LoadPack(logs.Folder() / "none.kdr"), 0);
  // The / binds tighter than the +, so the path is joined first and then set between the two
  // texts.
  std::string text = "资源包" + logs.Folder() / "none.kdr" + "加载失败!";
  EXPECT_NE(logs.DailyLog().find(text), std::string::npos);

  Write("short.kdr", std::string(100, '\0'));
  EXPECT_EQ(res->LoadPack(logs.Folder() / "short.kdr"), 0);
  // This file exists and could be opened, so the failed load has to close it again.
  EXPECT_EQ(res->OpenFileCount(), 0u);
  EXPECT_EQ(core.PostedCount(), 0u);  // the reports do not pile up in the core

  EXPECT_EQ(res->LoadPackFromMemory(nullptr, 0), 0);
  // A pack in memory has no path; the report shows 0 in its place.
  EXPECT_NE(logs.DailyLog().find("资源包0加载失败!"), std::string::npos);
}

TEST_F(ResourceFixture, MemoryPacksAreCopiedAndReadableAgain) {
  CLmPackWriter writer;
  writer.Add("m.png", "mem");
  std::string pack = writer.Build();
  EXPECT_EQ(res->LoadPackFromMemory(pack.data(), pack.size() - 1), 0);  // image cut short
  EXPECT_EQ(res->LoadPackFromMemory(pack.data(), pack.size()), 1);
  // Overwrites the caller's buffer before the first read, so "mem" can come only from a copy made
  // while loading.
  pack.assign(pack.size(), 'X');  // the image is not kept
  ResourceKey key = MakeResourceKey("m.imge");
  EXPECT_EQ(Bytes(key), "mem");
  res->GetData(key)->FreeData();
  EXPECT_EQ(Bytes(key), "mem");
}

TEST_F(ResourceFixture, DirectoriesRegisterTheirPlainFiles) {
  ASSERT_TRUE(plat::CreateFolderChain(logs.Folder() / "skin/sub"));
  Write("skin/one.png", "1");
  Write("skin/按钮.wav", "2");  // a GBK name on disk (UTF-8 there)
  Write("skin/sub/deep.png", "3");
  // The two files directly in the folder. The subfolder is neither counted nor entered.
  EXPECT_EQ(res->AddDirectory(logs.Folder() / "skin"), 2);
  EXPECT_EQ(Bytes(MakeResourceKey("按钮.sound")), "2");
  EXPECT_FALSE(res->Exists(MakeResourceKey("deep.imge")));
  EXPECT_EQ(res->AddDirectory(logs.Folder() / "nowhere"), 0);
}

TEST_F(ResourceFixture, MessagesAnswerCountsSoSendsReportFalse) {
  std::string path = Write("s.wav", "s");
  // The handler answers with a count, which the send reports as false although the file was added.
  // Callers cannot take false for failure here.
  EXPECT_FALSE(core.SendModuleMessage(kLmResourceModuleId, kLmResAddFile, reinterpret_cast<LmParam>(path.c_str()), 0));
  EXPECT_TRUE(res->Exists(MakeResourceKey("s.sound")));

  ASSERT_TRUE(plat::CreateFolderChain(logs.Folder() / "d"));
  Write("d/1.png", "1");
  std::string dir = logs.Folder() / "d";
  EXPECT_EQ(res->OnModuleMessage(kLmResAddDirectory, reinterpret_cast<LmParam>(dir.c_str()), 0), 1);

  CLmPackWriter writer;
  writer.Add("p.png", "p");
  writer.Add("q.png", "q");
  std::string pack = writer.Build();
  // The first parameter is the address of the pack and the second its size in bytes.
  EXPECT_EQ(res->OnModuleMessage(kLmResLoadPackMemory, reinterpret_cast<LmParam>(pack.data()),
                                 static_cast<LmParam>(pack.size())),
            2);
  EXPECT_EQ(res->OnModuleMessage(12345, 0, 0), LUMETRA_RETURN_OK);
  EXPECT_EQ(res->OnModuleMessage(kLmResLoadPack, 0, 0), 0);
}

TEST_F(ResourceFixture, UninitClosesThePackFiles) {
  CLmPackWriter writer;
  writer.Add("a.png", "a");
  ASSERT_TRUE(writer.Save(logs.Folder() / "p.kdr"));
  res->LoadPack(logs.Folder() / "p.kdr");
  res->AddData("m.txt", "m", 1);
  res->Uninit();
  EXPECT_EQ(res->OpenFileCount(), 0u);
  EXPECT_TRUE(res->Exists(MakeResourceKey("a.imge")));
  // The record survives Uninit, but its bytes were never read and the pack file is closed, so
  // there is nothing to fetch them from. The memory entry needs no file and can still be read.
  EXPECT_EQ(res->GetData(MakeResourceKey("a.imge")), nullptr);
  EXPECT_EQ(Bytes(MakeResourceKey("m.text")), "m");
}
