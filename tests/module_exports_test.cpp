// The module's dynamic symbol table, read from the ELF file itself: only the
// three entry points may be defined there, so that nothing of the statically
// linked libraries can clash with a host's own copies.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

template <typename T>
T At(const std::vector<char>& bytes, std::size_t offset) {
  T value{};
  if (offset + sizeof(T) > bytes.size()) throw std::runtime_error("truncated ELF file");
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

// Names of the defined, non-local symbols of the dynamic symbol table.
std::set<std::string> DefinedDynamicSymbols(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  const auto header = At<Elf64_Ehdr>(bytes, 0);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
    throw std::runtime_error("not a 64-bit ELF file");
  std::set<std::string> names;
  for (int i = 0; i < header.e_shnum; ++i) {
    const auto section = At<Elf64_Shdr>(bytes, header.e_shoff + i * header.e_shentsize);
    if (section.sh_type != SHT_DYNSYM) continue;
    const auto strings =
        At<Elf64_Shdr>(bytes, header.e_shoff + section.sh_link * header.e_shentsize);
    for (std::size_t off = 0; off < section.sh_size; off += sizeof(Elf64_Sym)) {
      const auto sym = At<Elf64_Sym>(bytes, section.sh_offset + off);
      if (sym.st_shndx == SHN_UNDEF || ELF64_ST_BIND(sym.st_info) == STB_LOCAL) continue;
      names.insert(std::string(bytes.data() + strings.sh_offset + sym.st_name));
    }
  }
  return names;
}

TEST(ModuleExportsTest, OnlyTheThreeEntryPointsAreDefined) {
  const auto names = DefinedDynamicSymbols(MODULE_PATH);
  EXPECT_EQ(names, (std::set<std::string>{"FreeDLL", "InitDLL", "SetNewUser"}));
}

TEST(ModuleExportsTest, TheLoginLibraryDefinesItsFourProcedures) {
  // The same reader on the other library that hides its internals.
  const auto names = DefinedDynamicSymbols(LOGIN_LIBRARY_PATH);
  EXPECT_EQ(names, (std::set<std::string>{"ExternalLogin", "GetAppUsersList", "GetUserRights",
                                          "SetClientNames"}));
}

}  // namespace
