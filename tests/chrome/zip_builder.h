#pragma once
// Zip archives made by the tests, headers written by hand so every compression method and
// every odd entry (symlinks, ".." names) can be produced. The compressed bytes come from
// libarchive's own filters (raw format); zlib makes the deflate stream of a bomb.
#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace gleanary::chrome_test {

enum class ZipMethod : std::uint16_t { kStored = 0, kDeflate = 8, kBzip2 = 12, kZstd = 93 };

inline void PrintTo(ZipMethod method, std::ostream* os) { *os << "method " << static_cast<int>(method); }

struct ZipEntry {
  std::string name;
  std::string data;
  ZipMethod method = ZipMethod::kDeflate;
  std::uint32_t unix_mode = 0100644;  // 0120777 for a symlink (data = target)
};

inline std::uint32_t crc32_of(const std::string& data) {
  // Table-driven: the size-limit tests checksum archives of tens of megabytes.
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) crc = (crc >> 8) ^ table[(crc ^ c) & 0xFFu];
  return ~crc;
}

// `data` through one libarchive write filter (raw format, one entry).
inline std::string filtered(const std::string& data, int (*add_filter)(archive*)) {
  archive* a = archive_write_new();
  archive_write_set_format_raw(a);
  if (add_filter(a) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
  std::vector<char> buffer(data.size() * 2 + 65536);
  size_t used = 0;
  archive_write_set_bytes_in_last_block(a, 1);
  if (archive_write_open_memory(a, buffer.data(), buffer.size(), &used) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(a));
  }
  archive_entry* e = archive_entry_new();
  archive_entry_set_pathname(e, "x");
  archive_entry_set_filetype(e, AE_IFREG);
  archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
  archive_write_header(a, e);
  archive_write_data(a, data.data(), data.size());
  archive_entry_free(e);
  archive_write_close(a);
  archive_write_free(a);
  return std::string(buffer.data(), used);
}

inline std::string compress(const std::string& data, ZipMethod method) {
  switch (method) {
    case ZipMethod::kStored: return data;
    case ZipMethod::kBzip2: return filtered(data, archive_write_add_filter_bzip2);
    case ZipMethod::kZstd: return filtered(data, archive_write_add_filter_zstd);
    case ZipMethod::kDeflate: {
      // A gzip member without optional fields is 10 header bytes, raw deflate, 8 trailer bytes.
      std::string gz = filtered(data, archive_write_add_filter_gzip);
      if (gz.size() < 18 || gz[3] != 0) throw std::runtime_error("unexpected gzip header");
      return gz.substr(10, gz.size() - 18);
    }
  }
  return data;
}

inline void put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// An entry whose bytes are given already compressed, with sizes and CRC as the headers are
// to tell them: a bomb's headers may lie, and its data need never be held unpacked.
struct PackedEntry {
  std::string name;
  std::string packed;
  ZipMethod method = ZipMethod::kDeflate;
  std::uint32_t crc = 0;
  std::uint32_t size = 0;  // the unpacked size the headers announce
  std::uint32_t unix_mode = 0100644;
};

inline std::string make_packed_zip(const std::vector<PackedEntry>& entries) {
  std::string out, central;
  for (const PackedEntry& e : entries) {
    const std::string& packed = e.packed;
    std::uint32_t crc = e.crc;
    std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    std::uint16_t method = static_cast<std::uint16_t>(e.method);
    std::uint16_t version = e.method == ZipMethod::kZstd ? 63 : e.method == ZipMethod::kBzip2 ? 46 : 20;

    put32(out, 0x04034b50);
    put16(out, version);
    put16(out, 0x0800);  // names are UTF-8
    put16(out, method);
    put16(out, 0);
    put16(out, 0x21);  // 1980-01-01
    put32(out, crc);
    put32(out, static_cast<std::uint32_t>(packed.size()));
    put32(out, e.size);
    put16(out, static_cast<std::uint32_t>(e.name.size()));
    put16(out, 0);
    out += e.name;
    out += packed;

    put32(central, 0x02014b50);
    put16(central, (3u << 8) | version);  // made by Unix: external attributes hold the mode
    put16(central, version);
    put16(central, 0x0800);
    put16(central, method);
    put16(central, 0);
    put16(central, 0x21);
    put32(central, crc);
    put32(central, static_cast<std::uint32_t>(packed.size()));
    put32(central, e.size);
    put16(central, static_cast<std::uint32_t>(e.name.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    std::uint32_t mode = e.unix_mode;
    if (!e.name.empty() && e.name.back() == '/') mode = 040755;
    put32(central, mode << 16);
    put32(central, offset);
    central += e.name;
  }
  std::uint32_t central_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, central_offset);
  put16(out, 0);
  return out;
}

inline std::string make_zip(const std::vector<ZipEntry>& entries) {
  std::vector<PackedEntry> packed;
  packed.reserve(entries.size());
  for (const ZipEntry& e : entries) {
    packed.push_back({e.name, compress(e.data, e.method), e.method, crc32_of(e.data),
                      static_cast<std::uint32_t>(e.data.size()), e.unix_mode});
  }
  return make_packed_zip(packed);
}

// A raw deflate stream that unpacks to `mebibytes` MiB of zeros, made without ever holding
// them: one fully flushed block of 1 MiB (it refers to nothing before it) repeated, then the
// final empty block.
inline std::string deflated_zeros(std::size_t mebibytes) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  std::string zeros(1u << 20, '\0');
  std::vector<unsigned char> out(zeros.size());
  auto run = [&](int flush, unsigned char* in, std::size_t in_size) {
    z.next_in = in;
    z.avail_in = static_cast<uInt>(in_size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, flush);
    return std::string(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
  };
  const std::string block = run(Z_FULL_FLUSH, reinterpret_cast<unsigned char*>(zeros.data()), zeros.size());
  const std::string tail = run(Z_FINISH, nullptr, 0);
  deflateEnd(&z);
  std::string stream;
  stream.reserve(block.size() * mebibytes + tail.size());
  for (std::size_t i = 0; i < mebibytes; ++i) stream += block;
  return stream + tail;
}

}  // namespace gleanary::chrome_test
