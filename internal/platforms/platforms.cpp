/*
 * Chooses the operating system and architecture names by predefined compiler macros, so they
 * describe the build target and not the machine the program runs on. DefaultPlatforms takes its
 * last entry from CurrentPlatform, so both agree.
 */
#include "internal/platforms/platforms.h"

#include "platform/text/format.h"

namespace platforms {

namespace {

constexpr const char* buildOS() {
#if defined(__linux__)
  return "linux";
#elif defined(__APPLE__)
  return "darwin";
#elif defined(__FreeBSD__)
  return "freebsd";
#else
  return "unknown";
#endif
}

constexpr const char* buildArch() {
#if defined(__x86_64__)
  return "amd64";
#elif defined(__aarch64__)
  return "arm64";
#elif defined(__arm__)
  return "arm";
#elif defined(__i386__)
  return "386";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#elif defined(__powerpc64__) && defined(__LITTLE_ENDIAN__)
  return "ppc64le";
#elif defined(__s390x__)
  return "s390x";
#else
  return "unknown";
#endif
}

}  // namespace

const std::string& CurrentPlatform() {
  // Made on the first call and kept until exit, so the returned reference stays valid.
  static const std::string current = text::Sprintf("%s_%s", buildOS(), buildArch());
  return current;
}

std::vector<std::string> DefaultPlatforms() { return {"linux_amd64", "linux_arm64", CurrentPlatform()}; }

}  // namespace platforms
