// zelk-advert-domain: writes the hall's advert domain file, the list of hosts whose pages the
// advert views may show, each host enciphered in a 64-byte record under the key in the client's
// settings ([ADVERT] DomainKey of zelk.ini).
//   zelk-advert-domain --ini zelk.ini --hosts hosts.txt --out Share/advert/domain.dat [--if-key]
// hosts.txt: one host a line, '#' starts a comment. With --if-key an INI without the key is
// reported and nothing is written (a program folder from before the key existed).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/app/HtmlView.h"
#include "platform/core/Path.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: zelk-advert-domain --ini zelk.ini --hosts hosts.txt --out domain.dat [--if-key]\n");
  return 2;
}

bool PlainHost(const std::string& host) {
  if (host.empty() || host.size() >= frame::kAllowedHostRecordSize) return false;
  for (char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string ini, hostsFile, out;
  bool ifKey = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--if-key") {
      ifKey = true;
    } else if (i + 1 < argc && (a == "--ini" || a == "--hosts" || a == "--out")) {
      (a == "--ini" ? ini : a == "--hosts" ? hostsFile : out) = argv[++i];
    } else {
      return Usage();
    }
  }
  if (ini.empty() || hostsFile.empty() || out.empty()) return Usage();

  const auto key = frame::LoadAllowedHostsKey(ini);
  if (!key) {
    std::fprintf(stderr, "zelk-advert-domain: %s has no [ADVERT] DomainKey of 32 hex digits%s\n", ini.c_str(),
                 ifKey ? "; the domain file is not written (a fresh zelk.ini has the key)" : "");
    return ifKey ? 0 : 1;
  }
  std::ifstream in(hostsFile);
  if (!in) {
    std::fprintf(stderr, "zelk-advert-domain: cannot read %s\n", hostsFile.c_str());
    return 1;
  }
  std::string data;
  std::string line;
  int count = 0, number = 0;
  while (std::getline(in, line)) {
    ++number;
    line = line.substr(0, line.find('#'));
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    const std::string host = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
    if (!PlainHost(host)) {
      std::fprintf(stderr, "zelk-advert-domain: %s:%d: not a lower-case host name: %s\n", hostsFile.c_str(), number,
                   host.c_str());
      return 1;
    }
    const auto record = frame::MakeAllowedHostRecord(*key, host);
    data.append(reinterpret_cast<const char*>(record.data()), record.size());
    ++count;
  }
  if (!plat::CreateFolderChain(plat::FolderOf(out)) || !plat::WriteWholeFile(out + ".new", data) ||
      std::rename((out + ".new").c_str(), out.c_str()) != 0) {
    std::fprintf(stderr, "zelk-advert-domain: cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("zelk-advert-domain: %d host(s) written to %s\n", count, out.c_str());
  return 0;
}
