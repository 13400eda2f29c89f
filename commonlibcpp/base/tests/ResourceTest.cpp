/*
 * Checks that resources linked into the program and into a shared library can be listed, found by
 * type and by id or name, and read back byte for byte. Expected contents come from files in the
 * source tree, so those files and the built module have to match. A resource made from an id has
 * size 0 until Load, and the tests call Lock before they read data.
 */
#include "commonlibcpp/base/Resource.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "commonlibcpp/base/ResPE.h"
#include "platform/Module.h"
#include "platform/WinError.h"
#include "platform/tests/TempRoot.h"

namespace {

const std::string kResources = std::string(TROVANEL_SOURCE_DIR) + "/commonlibcpp/base/tests/resources/";

// Call this after Lock. The length is passed explicitly, so zero bytes inside a resource do not
// end the text.
std::string Bytes(const CResource& resource) {
  return std::string(reinterpret_cast<const char*>(resource.GetData()), resource.GetSize());
}

TEST(Resource, ModuleResourcesAreListedAndLoadedByteExact) {
  CResPE module;
  ASSERT_TRUE(module.LoadModule(TROVANEL_RESOURCE_MODULE));
  ASSERT_TRUE(module.EnumResources());
  std::vector<std::tuple<int, std::string, std::string>> listed;
  for (const CResPE::TResInfo& info : module.GetResources()) listed.emplace_back(info.typeIsName, info.type.str(), info.name.str());
  // Each tuple holds a flag, the type and the name. The flag is 1 for a type given by name and 0
  // for a numeric one; type 10 is RT_RCDATA. Named types come first.
  EXPECT_EQ((std::vector<std::tuple<int, std::string, std::string>>{
                {1, "RES_DOC", "readme"}, {1, "RES_EXE", "200"}, {1, "RES_FILE", "100"}, {1, "RES_FILE", "101"},
                {0, "10", "7"}}),
            listed);

  CResource exe;
  ASSERT_TRUE(module.FindResourceOfType(exe, "res_exe"));
  exe.Lock();
  EXPECT_EQ(ReadFileBytes(kResources + "client.bin"), Bytes(exe));
  CResource first;
  ASSERT_TRUE(module.FindResourceOfType(first, "RES_FILE"));  // the first one listed
  first.Lock();
  EXPECT_EQ(ReadFileBytes(kResources + "client.bin"), Bytes(first));
  CResource none;
  EXPECT_FALSE(module.FindResourceOfType(none, "RES_NONE"));
  EXPECT_EQ(0u, none.GetSize());

  CString text;
  EXPECT_TRUE(LoadModuleResourceText(TROVANEL_RESOURCE_MODULE, text, "RES_EXE"));
  EXPECT_EQ(10242, text.GetLength());
  EXPECT_FALSE(LoadModuleResourceText("/nonexistent/module.so", text, "RES_FILE"));
}

TEST(Resource, ResourcesByIdInTheProgramAndInALibrary) {
  CString text = "untouched";
  EXPECT_FALSE(LoadResourceText(text, 2, "RES_FILE", nullptr));
  EXPECT_EQ("untouched", text);
  ASSERT_TRUE(LoadResourceText(text, 1, "res_file", nullptr));  // the program's own table
  EXPECT_EQ(ReadFileBytes(kResources + "sample.txt"), text.str());

  // The library stays loaded until the last lookup is done, since sample refers to its handle.
  HMODULE library = LoadLibrary(TROVANEL_RESOURCE_MODULE);
  ASSERT_NE(nullptr, library);
  CResource sample(101, "RES_FILE", library);
  EXPECT_EQ(0u, sample.GetSize());  // not loaded yet
  ASSERT_TRUE(sample.Load());
  sample.Lock();
  EXPECT_EQ(ReadFileBytes(kResources + "sample.txt"), Bytes(sample));
  EXPECT_NE(nullptr, FindResource(library, MAKEINTRESOURCE(7), RT_RCDATA));
  EXPECT_NE(nullptr, FindResource(library, "README", "res_doc"));
  EXPECT_EQ(nullptr, FindResource(library, MAKEINTRESOURCE(9), "RES_FILE"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND), GetLastError());
  // An unknown type and an unknown id within a known type give different errors.
  EXPECT_EQ(nullptr, FindResource(library, MAKEINTRESOURCE(1), "RES_OTHER"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND), GetLastError());
  EXPECT_TRUE(GetModuleFileNameString(library).Find("base_resource_module") >= 0);
  EXPECT_TRUE(FreeLibrary(library));
}

}  // namespace
