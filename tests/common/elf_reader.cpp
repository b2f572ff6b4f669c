/*
 * Reads ELF files by copying structures out of a byte buffer at offsets the file itself gives.
 * ReadElf loads the whole file and checks its magic and class; SectionsOf then finds the sections
 * of one type and pairs each with its string table. The two public readers walk the entries of
 * those sections and look up their names or paths in the paired table. IsElfFile stands apart and
 * reads only the magic.
 */
#include "common/elf_reader.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace orgtree::testing {

namespace {

using Bytes = std::vector<char>;

// Copies with memcpy because an offset in the buffer need not be aligned for T.
template <typename T>
T At(const Bytes& bytes, std::size_t offset) {
  T value{};
  if (offset + sizeof(T) > bytes.size()) throw std::runtime_error("truncated ELF file");
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

// strnlen stops at the end of the buffer, so a string with no closing NUL ends there.
std::string StringAt(const Bytes& bytes, std::size_t offset) {
  if (offset >= bytes.size()) throw std::runtime_error("truncated ELF file");
  return std::string(bytes.data() + offset, strnlen(bytes.data() + offset, bytes.size() - offset));
}

Bytes ReadElf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  Bytes bytes{std::istreambuf_iterator<char>(in), {}};
  // A file too short for the header raises the "truncated" error here, before its magic is looked
  // at.
  const auto header = At<Elf64_Ehdr>(bytes, 0);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
    throw std::runtime_error("not a 64-bit ELF file: " + path.string());
  return bytes;
}

// The section headers of type, each with the header of the string table it
// links to.
std::vector<std::pair<Elf64_Shdr, Elf64_Shdr>> SectionsOf(const Bytes& bytes, Elf64_Word type) {
  const auto header = At<Elf64_Ehdr>(bytes, 0);
  std::vector<std::pair<Elf64_Shdr, Elf64_Shdr>> out;
  for (int i = 0; i < header.e_shnum; ++i) {
    const auto section = At<Elf64_Shdr>(bytes, header.e_shoff + i * header.e_shentsize);
    if (section.sh_type != type) continue;
    out.emplace_back(section,
                     At<Elf64_Shdr>(bytes, header.e_shoff + section.sh_link * header.e_shentsize));
  }
  return out;
}

// "/a::/b" gives "/a", "" and "/b"; a text without a colon is one element, and an empty text gives
// one empty element.
void AppendElements(const std::string& text, std::vector<std::string>& out) {
  std::size_t start = 0;
  for (std::size_t colon; (colon = text.find(':', start)) != std::string::npos; start = colon + 1)
    out.push_back(text.substr(start, colon - start));
  out.push_back(text.substr(start));
}

}  // namespace

bool IsElfFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[SELFMAG] = {};
  // A file that is missing or shorter than the magic fails the read and gives false, not an
  // exception.
  return in.read(magic, SELFMAG) && std::memcmp(magic, ELFMAG, SELFMAG) == 0;
}

std::set<std::string> DefinedDynamicSymbols(const std::filesystem::path& path) {
  const Bytes bytes = ReadElf(path);
  std::set<std::string> names;
  for (const auto& [section, strings] : SectionsOf(bytes, SHT_DYNSYM)) {
    for (std::size_t off = 0; off < section.sh_size; off += sizeof(Elf64_Sym)) {
      const auto sym = At<Elf64_Sym>(bytes, section.sh_offset + off);
      // Undefined entries are symbols the file imports, not ones it offers.
      if (sym.st_shndx == SHN_UNDEF || ELF64_ST_BIND(sym.st_info) == STB_LOCAL) continue;
      names.insert(StringAt(bytes, strings.sh_offset + sym.st_name));
    }
  }
  return names;
}

std::vector<std::string> LibrarySearchPath(const std::filesystem::path& path) {
  const Bytes bytes = ReadElf(path);
  std::vector<std::string> elements;
  for (const auto& [section, strings] : SectionsOf(bytes, SHT_DYNAMIC)) {
    for (std::size_t off = 0; off + sizeof(Elf64_Dyn) <= section.sh_size;
         off += sizeof(Elf64_Dyn)) {
      const auto entry = At<Elf64_Dyn>(bytes, section.sh_offset + off);
      // DT_NULL ends the dynamic array, and the section may hold spare entries after it.
      if (entry.d_tag == DT_NULL) break;
      if (entry.d_tag == DT_RUNPATH || entry.d_tag == DT_RPATH)
        AppendElements(StringAt(bytes, strings.sh_offset + entry.d_un.d_val), elements);
    }
  }
  return elements;
}

}  // namespace orgtree::testing
