// What the updater's tests work with: throwaway folders, minisign key pairs and signatures
// made by the real minisign tool, test certificates made by openssl, and a local HTTPS
// server (tests/fixtures/https_server.py).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "scoped_env.h"

extern char** environ;

namespace corvane::testing {

namespace fs = std::filesystem;

// Replaces line `index` (from 0) of a signature file.
inline std::string with_line(const std::string& signature, std::size_t index,
                             const std::string& line) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = signature.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(signature.substr(start, end - start));
  }
  lines.at(index) = line;
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// Runs a shell command line; throws with the command when it fails.
inline void run(const std::string& command) {
  const std::string line = command + " </dev/null >/dev/null 2>&1";
  if (std::system(line.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// The standard output of a command.
inline std::string output_of(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + command);
  char buffer[256];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "corvane-update-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// A minisign key pair without a password, in `folder` as NAME.pub and NAME.key.
struct MinisignKeyPair {
  fs::path pub, key;

  MinisignKeyPair(const fs::path& folder, const std::string& name)
      : pub(folder / (name + ".pub")), key(folder / (name + ".key")) {
    run("minisign -G -W -p '" + pub.string() + "' -s '" + key.string() + "'");
  }

  // The text of the .minisig file for `file`; `legacy` signs the file itself rather than
  // its hash.
  std::string sign(const fs::path& file, const std::string& trusted_comment,
                   bool legacy = false) const {
    const fs::path signature = file.string() + ".minisig";
    run("minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + key.string() + "' -m '" +
        file.string() + "' -x '" + signature.string() + "' -t '" + trusted_comment + "'");
    return read_file(signature);
  }
};

// A self-signed certificate for `names` (a subjectAltName list such as
// "DNS:localhost,IP:127.0.0.1"), as NAME.pem and NAME.key.pem.
struct TestCertificate {
  fs::path cert, key;

  TestCertificate(const fs::path& folder, const std::string& name, const std::string& names)
      : cert(folder / (name + ".pem")), key(folder / (name + ".key.pem")) {
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
        " -subj /CN=corvane-test -addext 'subjectAltName=" +
        names + "' -keyout '" + key.string() + "' -out '" + cert.string() + "'");
  }
};

// The HTTPS server of tests/fixtures, serving `root` with `certificate`. It prints its port
// once it listens, so starting it waits for that line and no longer.
class HttpsServer {
 public:
  HttpsServer(const fs::path& root, const TestCertificate& certificate) {
    int to_child[2], from_child[2];
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    const std::string script = std::string(CORVANE_SOURCE_DIR) + "/tests/fixtures/https_server.py";
    std::vector<std::string> args = {"python3", script,
                                     "--root",  root.string(),
                                     "--cert",  certificate.cert.string(),
                                     "--key",   certificate.key.string()};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = ::posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    stdin_ = to_child[1];
    if (spawned != 0) {
      ::close(from_child[0]);
      pid_ = -1;
      throw std::runtime_error("cannot start python3");
    }
    FILE* out = ::fdopen(from_child[0], "r");
    char line[32] = {};
    const bool got = out && std::fgets(line, sizeof line, out);
    if (out) std::fclose(out);
    port_ = got ? std::atoi(line) : 0;
    if (port_ <= 0) {
      stop();
      throw std::runtime_error("the HTTPS test server did not start");
    }
  }
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;
  ~HttpsServer() { stop(); }

  std::string url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + "/" + path;
  }
  int port() const { return port_; }

 private:
  void stop() {
    if (stdin_ >= 0) ::close(stdin_);  // the server ends when its input closes
    stdin_ = -1;
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

}  // namespace corvane::testing
