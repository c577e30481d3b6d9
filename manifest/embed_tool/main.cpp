// corvane-embed <web folder> <output folder> [<symbol>]
//
// The build step that embeds a web build: every file becomes one Brotli stream under its
// key, identical files share a stream, the scripts' content-security hashes are computed,
// and all of it is written as read-only tables with a perfect-hash lookup (see
// generated_sources.h). The output depends only on the folder's contents.
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>
#include <string>
#include <string_view>

#include "manifest/brotli_settings.h"
#include "manifest/embed_tool/brotli_stream.h"
#include "manifest/embed_tool/generated_sources.h"
#include "manifest/embed_tool/parallel.h"
#include "manifest/embed_tool/script_hashes.h"
#include "manifest/embed_tool/web_folder.h"

namespace corvane::embed {
namespace {

std::string_view text_of(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool is_identifier(std::string_view s) {
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (s.empty() || !alpha(s[0])) return false;
  return std::all_of(s.begin(), s.end(),
                     [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

Result<EmbeddedBuild> embed(std::vector<WebFile> files) {
  EmbeddedBuild build;
  std::vector<Digest> digests(files.size());
  run_parallel(files.size(),
               [&](std::size_t i) { digests[i] = sha256(text_of(files[i].content)); });

  // Identical files share the stream of the first of them.
  std::vector<std::size_t> originals;  // file index of each stream
  std::map<Digest, std::vector<std::size_t>> streams_by_digest;
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto& same_digest = streams_by_digest[digests[i]];
    auto shared = std::find_if(same_digest.begin(), same_digest.end(), [&](std::size_t s) {
      return files[originals[s]].content == files[i].content;
    });
    std::size_t stream = 0;
    if (shared != same_digest.end()) {
      stream = *shared;
    } else {
      stream = originals.size();
      originals.push_back(i);
      same_digest.push_back(stream);
    }
    build.entries.push_back({files[i].key, stream});
    if (files[i].key.ends_with(".js"))
      build.common_script_hashes.push_back(hash_source(digests[i]));
    if (files[i].key.ends_with(".html")) {
      auto hashes = page_script_hash_sources(text_of(files[i].content));
      if (!hashes.empty()) build.page_script_hashes.emplace_back(files[i].key, std::move(hashes));
    }
  }

  // Largest first, so one big script does not start last and hold up the whole run.
  std::vector<std::size_t> order(originals.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return files[originals[a]].content.size() > files[originals[b]].content.size();
  });
  std::vector<std::optional<std::vector<std::uint8_t>>> streams(originals.size());
  run_parallel(order.size(), [&](std::size_t k) {
    const std::size_t s = order[k];
    streams[s] = compress_stream(files[originals[s]].content);
  });
  for (std::size_t s = 0; s < streams.size(); ++s) {
    const auto& file = files[originals[s]];
    if (!streams[s]) return error("cannot compress file '" + file.path.string() + "'");
    if (declared_window_bits(*streams[s]) != manifest::kEmbedWindowBits)
      return error("the encoder wrote a stream with another window for '" + file.path.string() +
                   "'");
    build.streams.push_back(std::move(*streams[s]));
  }

  std::vector<std::string_view> keys;
  for (const auto& e : build.entries) keys.push_back(e.key);
  auto layout = manifest::perfect_hash::build(keys);
  if (!layout)
    return error("cannot build the lookup table over " + std::to_string(keys.size()) + " keys");
  build.layout = std::move(*layout);
  return build;
}

int run(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: corvane-embed <web folder> <output folder> [<symbol>]\n");
    return 2;
  }
  const std::string symbol = argc == 4 ? argv[3] : "embedded_tables";
  auto fail = [](const std::string& message) {
    std::fprintf(stderr, "corvane-embed: %s\n", message.c_str());
    return 1;
  };
  if (!is_identifier(symbol)) return fail("the symbol '" + symbol + "' is no C++ identifier");
  if (sodium_init() < 0) return fail("libsodium could not be initialised");

  auto files = list_web_files(argv[1]);
  if (!files) return fail(files.error());
  if (auto r = read_web_files(*files); !r) return fail(r.error());
  auto build = embed(std::move(*files));
  if (!build) return fail(build.error());
  if (auto r = write_generated_sources(*build, argv[2], symbol); !r) return fail(r.error());
  return 0;
}

}  // namespace
}  // namespace corvane::embed

int main(int argc, char** argv) { return corvane::embed::run(argc, argv); }
