#include "platform/http/header.h"

namespace http {
namespace {

bool isTokenChar(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string CanonicalHeaderKey(std::string_view key) {
  for (unsigned char c : key) {
    if (!isTokenChar(c)) return std::string(key);
  }
  std::string out(key);
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    else if (!upper && c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    upper = c == '-';
  }
  return out;
}

bool ValidHeaderFieldName(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (!isTokenChar(c)) return false;
  }
  return true;
}

bool ValidHeaderFieldValue(std::string_view value) {
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  }
  return true;
}

void Header::Add(std::string_view key, std::string value) { m_[CanonicalHeaderKey(key)].push_back(std::move(value)); }

void Header::Set(std::string_view key, std::string value) {
  auto& v = m_[CanonicalHeaderKey(key)];
  v.clear();
  v.push_back(std::move(value));
}

std::string Header::Get(std::string_view key) const {
  auto it = m_.find(CanonicalHeaderKey(key));
  if (it == m_.end() || it->second.empty()) return "";
  return it->second.front();
}

std::vector<std::string> Header::Values(std::string_view key) const {
  auto it = m_.find(CanonicalHeaderKey(key));
  return it == m_.end() ? std::vector<std::string>{} : it->second;
}

bool Header::Has(std::string_view key) const { return m_.count(CanonicalHeaderKey(key)) != 0; }

void Header::Del(std::string_view key) { m_.erase(CanonicalHeaderKey(key)); }

}  // namespace http
