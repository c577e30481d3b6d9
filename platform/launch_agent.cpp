/*
 * Writes and removes a per-user launch agent's property list. launch_agent_plist builds the XML
 * with libxml2 after checking that both strings can be stored in XML. install checks the label and
 * the program, builds the text, creates the LaunchAgents folder when missing and replaces the file
 * through replace_file. uninstall unlinks the file. Every method that touches the file checks the
 * label first, so the path stays inside the agents folder.
 */
#include "platform/launch_agent.h"

#include <libxml/chvalid.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlmemory.h>
#include <libxml/xmlstring.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/os_error.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

struct DocFreer {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFreer>;

struct XmlFreer {
  void operator()(xmlChar* text) const { xmlFree(text); }
};
using XmlTextPtr = std::unique_ptr<xmlChar, XmlFreer>;

const xmlChar* xml(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// The text must be UTF-8 made only of characters an XML document may contain; a path
// may hold any byte but NUL, and a reader would reject the file otherwise.
bool xml_can_hold(std::string_view text) {
  std::string copy(text);  // xmlGetUTF8Char wants a bound; a copy ends in NUL
  const auto* at = reinterpret_cast<const unsigned char*>(copy.c_str());
  std::size_t left = text.size();
  while (left > 0) {
    // Each read is bounded at 4 bytes, the longest UTF-8 sequence, or at what is left, so a
    // sequence cut short at the end fails instead of running on.
    int length = left > 4 ? 4 : static_cast<int>(left);
    const int c = xmlGetUTF8Char(at, &length);
    // A negative code means malformed UTF-8; xmlIsCharQ rejects code points XML 1.0 excludes, such
    // as the C0 controls other than tab, line feed and carriage return.
    if (c < 0 || length <= 0 || !xmlIsCharQ(c)) return false;
    at += length;
    left -= static_cast<std::size_t>(length);
  }
  return true;
}

// Gives, for example, "could not remove P: Permission denied (os error 13)", with `cause` read by
// the caller straight after the failing call.
std::string failure(std::string_view what, const fs::path& path, int cause) {
  return std::string(what) + " " + path.string() + ": " + os_error_text(cause);
}

}  // namespace

Result<std::string> launch_agent_plist(std::string_view label, std::string_view program) {
  if (!xml_can_hold(label)) return error("the launch agent's name cannot be written as XML");
  if (!xml_can_hold(program)) {
    return error("the application's path cannot be written as XML: " + std::string(program));
  }
  // Initialises libxml2 before the document calls below use it.
  xmlInitParser();
  // Owned copies give the NUL-terminated strings libxml2 needs, which a string_view need not end
  // with.
  const std::string label_text(label), program_text(program);

  DocPtr doc(xmlNewDoc(xml("1.0")));
  if (!doc) return error("could not make the launch agent's property list");
  xmlNode* plist = xmlNewDocNode(doc.get(), nullptr, xml("plist"), nullptr);
  xmlDocSetRootElement(doc.get(), plist);
  // xmlNewTextChild escapes its text; xmlNewChild is used only where there is none.
  xmlNode* dict = xmlNewChild(plist, nullptr, xml("dict"), nullptr);
  xmlNode* array = nullptr;
  // The chain stops at the first null result; nodes made before it belong to doc and are freed
  // with it.
  const bool made =
      plist != nullptr &&
      xmlCreateIntSubset(doc.get(), xml("plist"), xml("-//Apple//DTD PLIST 1.0//EN"),
                         xml("http://www.apple.com/DTDs/PropertyList-1.0.dtd")) != nullptr &&
      xmlNewProp(plist, xml("version"), xml("1.0")) != nullptr && dict != nullptr &&
      xmlNewTextChild(dict, nullptr, xml("key"), xml("Label")) != nullptr &&
      xmlNewTextChild(dict, nullptr, xml("string"), xml(label_text.c_str())) != nullptr &&
      xmlNewTextChild(dict, nullptr, xml("key"), xml("ProgramArguments")) != nullptr &&
      (array = xmlNewChild(dict, nullptr, xml("array"), nullptr)) != nullptr &&
      xmlNewTextChild(array, nullptr, xml("string"), xml(program_text.c_str())) != nullptr &&
      xmlNewTextChild(dict, nullptr, xml("key"), xml("RunAtLoad")) != nullptr &&
      xmlNewChild(dict, nullptr, xml("true"), nullptr) != nullptr;
  if (!made) return error("could not make the launch agent's property list");

  xmlChar* raw = nullptr;
  int size = 0;
  xmlDocDumpFormatMemoryEnc(doc.get(), &raw, &size, "UTF-8", 1);
  XmlTextPtr text(raw);
  // A null buffer or an empty dump is treated as failure.
  if (!text || size <= 0) return error("could not make the launch agent's property list");
  return std::string(reinterpret_cast<const char*>(text.get()), static_cast<std::size_t>(size));
}

LaunchAgent::LaunchAgent(std::filesystem::path home, std::string label)
    : home_(std::move(home)), label_(std::move(label)) {}

std::filesystem::path LaunchAgent::agents_dir() const { return home_ / "Library" / "LaunchAgents"; }

std::filesystem::path LaunchAgent::plist_path() const { return agents_dir() / (label_ + ".plist"); }

Result<void> LaunchAgent::check_label() const {
  // The label names a file of its own in the folder, never one elsewhere.
  if (label_.empty() || label_ == "." || label_ == ".." ||
      label_.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
    return error("the launch agent's name is not a file name: " + label_);
  }
  return success();
}

bool LaunchAgent::is_installed() const {
  // An unusable label counts as not installed rather than as an error.
  if (!check_label()) return false;
  struct stat st {};
  // A directory or other non-regular file at that path does not count; stat follows symlinks.
  return ::stat(plist_path().c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Result<void> LaunchAgent::install(const std::filesystem::path& program) const {
  if (auto named = check_label(); !named) return named;
  if (!program.is_absolute()) {
    return error("the application's path is not absolute: " + program.string());
  }
  struct stat st {};
  // Only existence is checked here; stat follows symlinks and does not look at the execute bit.
  if (::stat(program.c_str(), &st) != 0) {
    return error(failure("could not find the application at", program, errno));
  }
  auto text = launch_agent_plist(label_, program.string());
  if (!text) return error(text.error());

  // Only the last folder is made: a home without a Library folder is not one to fill in.
  const fs::path folder = agents_dir();
  // The mode is reduced by the process umask.
  if (::mkdir(folder.c_str(), 0755) != 0) {
    const int cause = errno;
    struct stat existing {};
    // EEXIST is accepted only when the path is a directory, or a symlink to one. A file in the
    // way, or any other error, fails with mkdir's own errno, which is saved before stat can change
    // it.
    if (cause != EEXIST || ::stat(folder.c_str(), &existing) != 0 || !S_ISDIR(existing.st_mode)) {
      return error(failure("could not create the folder", folder, cause));
    }
  }
  // The system reads the agent as the user; others may read it as well, as with any
  // launch agent.
  const fs::path target = plist_path();
  if (auto written = replace_file(target, *text, {.mode = 0644}); !written) {
    return error("could not write " + target.string() + ": " + written.error());
  }
  return success();
}

Result<void> LaunchAgent::uninstall() const {
  if (auto named = check_label(); !named) return named;
  const fs::path path = plist_path();
  // ENOENT means there is no file. ENOTDIR means a path component is not a folder. In both cases
  // there is nothing to remove, so either counts as success.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) {
    return error(failure("could not remove", path, errno));
  }
  return success();
}

}  // namespace corvane::platform
