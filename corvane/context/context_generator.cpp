// Build-time generator of the application context: reads the shell's configuration and the
// interface's dist folder, compresses every file with brotli into one blob and writes a C++
// source holding the context JSON, the asset table and its perfect-hash slots.
//
//   corvane_context_gen --config app.json --dist DIR --out-cpp FILE --out-blob FILE
//                       --updater-endpoint=URL --updater-pubkey=KEY [--icon PNG] [--fixture]
// (the "=" form keeps an empty value in place)

#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "corvane/context/asset_hash.h"

namespace fs = std::filesystem;
using corvane::context::asset_hash;

namespace {

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string compress(const std::string& raw) {
  size_t size = BrotliEncoderMaxCompressedSize(raw.size());
  if (size == 0) size = raw.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(9, 22, BROTLI_MODE_GENERIC, raw.size(), reinterpret_cast<const uint8_t*>(raw.data()),
                             &size, reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

struct PerfectHash {
  std::vector<uint32_t> bucket_seeds;
  std::vector<int32_t> slots;
};

PerfectHash build_perfect_hash(const std::vector<std::string>& keys) {
  size_t n = std::max<size_t>(keys.size(), 1);
  size_t bucket_count = std::max<size_t>(n / 3, 1);
  size_t slot_count = n + n / 4 + 1;
  std::vector<std::vector<size_t>> buckets(bucket_count);
  for (size_t i = 0; i < keys.size(); ++i) buckets[asset_hash(0, keys[i]) % bucket_count].push_back(i);
  std::vector<size_t> order(bucket_count);
  for (size_t b = 0; b < bucket_count; ++b) order[b] = b;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return buckets[a].size() > buckets[b].size(); });

  PerfectHash hash{std::vector<uint32_t>(bucket_count, 0), std::vector<int32_t>(slot_count, -1)};
  for (size_t b : order) {
    if (buckets[b].empty()) continue;
    for (uint32_t seed = 1;; ++seed) {
      std::vector<size_t> taken;
      bool fits = true;
      for (size_t key : buckets[b]) {
        size_t slot = asset_hash(seed, keys[key]) % slot_count;
        if (hash.slots[slot] != -1 || std::find(taken.begin(), taken.end(), slot) != taken.end()) {
          fits = false;
          break;
        }
        taken.push_back(slot);
      }
      if (!fits) continue;
      for (size_t k = 0; k < taken.size(); ++k) hash.slots[taken[k]] = static_cast<int32_t>(buckets[b][k]);
      hash.bucket_seeds[b] = seed;
      break;
    }
  }
  return hash;
}

std::string c_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> options;
  bool fixture = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    size_t equals = arg.find('=');
    if (arg == "--fixture") fixture = true;
    else if (equals != std::string::npos) options[arg.substr(0, equals)] = arg.substr(equals + 1);
    else if (i + 1 < argc) options[arg] = argv[++i];
  }
  for (const char* required : {"--config", "--dist", "--out-cpp", "--out-blob"}) {
    if (!options.count(required)) {
      std::cerr << "corvane_context_gen: missing " << required << "\n";
      return 2;
    }
  }
  try {
    std::string config_text = read_all(options["--config"]);
    config_text = replace_all(config_text, "@UPDATER_ENDPOINT@", options["--updater-endpoint"]);
    config_text = replace_all(config_text, "@UPDATER_PUBKEY@", options["--updater-pubkey"]);
    nlohmann::json config = nlohmann::json::parse(config_text);

    fs::path dist = options["--dist"];
    std::vector<std::string> keys;
    for (const auto& entry : fs::recursive_directory_iterator(dist)) {
      if (entry.is_regular_file()) keys.push_back("/" + fs::relative(entry.path(), dist).generic_string());
    }
    std::sort(keys.begin(), keys.end());
    if (std::find(keys.begin(), keys.end(), "/index.html") == keys.end()) {
      std::cerr << "corvane_context_gen: " << dist << " has no index.html\n";
      return 1;
    }

    std::ofstream blob(options["--out-blob"], std::ios::binary);
    std::ostringstream table;
    uint64_t offset = 0, stored_total = 0, raw_total = 0;
    for (const std::string& key : keys) {
      std::string raw = read_all(dist / key.substr(1));
      std::string stored = compress(raw);
      blob.write(stored.data(), static_cast<std::streamsize>(stored.size()));
      table << "    {" << c_string(key) << ", " << offset << "u, " << stored.size() << "u, " << raw.size() << "u},\n";
      offset += stored.size();
      stored_total += stored.size();
      raw_total += raw.size();
    }
    blob.close();
    PerfectHash hash = build_perfect_hash(keys);

    std::ofstream cpp(options["--out-cpp"]);
    cpp << "// Generated by corvane_context_gen from " << config.value("productName", "") << "'s configuration and "
        << (fixture ? "the test fixture dist (no interface build was found)" : "the interface's dist folder")
        << ". Do not edit.\n";
    cpp << "#include \"corvane/context/generated_data.h\"\n\n";
    cpp << "asm(\".section .rodata.corvane_assets,\\\"a\\\"\\n.balign 16\\n.hidden corvane_asset_blob\\n"
           ".global corvane_asset_blob\\ncorvane_asset_blob:\\n.incbin \\\""
        << fs::absolute(options["--out-blob"]).string() << "\\\"\\n.byte 0\\n.previous\\n\");\n";
    cpp << "extern \"C\" const unsigned char corvane_asset_blob[];\n";
    uint64_t icon_size = 0;
    std::string icon_data = ".byte 0";
    if (options.count("--icon") && !options["--icon"].empty()) {
      fs::path icon = fs::absolute(options["--icon"]);
      icon_size = fs::file_size(icon);
      icon_data = ".incbin \\\"" + icon.string() + "\\\"\\n.byte 0";
    }
    cpp << "asm(\".section .rodata.corvane_icon,\\\"a\\\"\\n.balign 16\\n.hidden corvane_icon_png\\n"
           ".global corvane_icon_png\\ncorvane_icon_png:\\n"
        << icon_data << "\\n.previous\\n\");\n";
    cpp << "extern \"C\" const unsigned char corvane_icon_png[];\n\n";
    cpp << "namespace corvane::context::generated {\n\n";
    cpp << "const char kContextJson[] = " << c_string(config.dump()) << ";\n\n";
    cpp << "const AssetEntry kAssets[] = {\n" << table.str() << "};\n";
    cpp << "const size_t kAssetCount = " << keys.size() << ";\n\n";
    cpp << "const uint32_t kBucketSeeds[] = {";
    for (size_t i = 0; i < hash.bucket_seeds.size(); ++i) cpp << (i ? ", " : "") << hash.bucket_seeds[i] << "u";
    cpp << "};\nconst size_t kBucketCount = " << hash.bucket_seeds.size() << ";\n";
    cpp << "const int32_t kSlots[] = {";
    for (size_t i = 0; i < hash.slots.size(); ++i) cpp << (i ? ", " : "") << hash.slots[i];
    cpp << "};\nconst size_t kSlotCount = " << hash.slots.size() << ";\n";
    cpp << "const unsigned char* const kBlob = corvane_asset_blob;\n";
    cpp << "const unsigned char* const kIconPng = corvane_icon_png;\n";
    cpp << "const size_t kIconPngSize = " << icon_size << ";\n";
    cpp << "const bool kFixtureDist = " << (fixture ? "true" : "false") << ";\n\n";
    cpp << "}  // namespace corvane::context::generated\n";
    std::cout << "corvane_context_gen: " << keys.size() << " assets, " << stored_total << " bytes stored, " << raw_total
              << " bytes raw\n";
  } catch (const std::exception& e) {
    std::cerr << "corvane_context_gen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
