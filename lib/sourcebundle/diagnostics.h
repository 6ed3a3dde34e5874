// Diagnostics of the bundle library, and the version-control metadata of a
// fetched package.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/sourceaddrs/remote.h"

namespace sourcebundle {

// 'E' for an error, 'W' for a warning; no other value is made.
using DiagSeverity = int32_t;
inline constexpr DiagSeverity DiagError = 'E';
inline constexpr DiagSeverity DiagWarning = 'W';

struct DiagDescription {
  std::string Summary;
  std::string Detail;
};

struct SourcePos {
  int64_t Line = 0;
  int64_t Column = 0;
  int64_t Byte = 0;
};

struct SourceRange {
  std::string Filename;
  SourcePos Start;
  SourcePos End;
};

struct DiagSource {
  std::optional<SourceRange> Subject;  // the exact place the problem is about
  std::optional<SourceRange> Context;  // a wider range enclosing it
};

// One diagnostic; immutable once made, readable from any thread.
class Diagnostic {
 public:
  virtual ~Diagnostic() = default;
  virtual DiagDescription Description() const = 0;
  // Opaque information for the consumer; empty when none.
  virtual std::any ExtraInfo() const = 0;
  virtual DiagSeverity Severity() const = 0;
  virtual DiagSource Source() const = 0;
};

using DiagnosticPtr = std::shared_ptr<const Diagnostic>;

class Diagnostics : public std::vector<DiagnosticPtr> {
 public:
  using std::vector<DiagnosticPtr>::vector;
  // Whether some element is an error.
  bool HasErrors() const;
};

// A diagnostic the bundle library makes itself: no source ranges, no
// extra information.
class internalDiagnostic : public Diagnostic {
 public:
  internalDiagnostic(DiagSeverity severity, std::string summary, std::string detail)
      : severity_(severity), summary_(std::move(summary)), detail_(std::move(detail)) {}
  DiagDescription Description() const override { return {summary_, detail_}; }
  std::any ExtraInfo() const override { return {}; }
  DiagSeverity Severity() const override { return severity_; }
  DiagSource Source() const override { return {}; }

 private:
  DiagSeverity severity_;
  std::string summary_;
  std::string detail_;
};

// A diagnostic of a dependency finder, re-addressed to the package it was
// found in: file names relative to the package become the full remote
// source address of the file.
class diagnosticInSourcePackage : public Diagnostic {
 public:
  diagnosticInSourcePackage(DiagnosticPtr wrapped, sourceaddrs::RemotePackage pkg)
      : wrapped_(std::move(wrapped)), pkg_(std::move(pkg)) {}
  DiagDescription Description() const override { return wrapped_->Description(); }
  std::any ExtraInfo() const override { return wrapped_->ExtraInfo(); }
  DiagSeverity Severity() const override { return wrapped_->Severity(); }
  DiagSource Source() const override;

 private:
  DiagnosticPtr wrapped_;
  sourceaddrs::RemotePackage pkg_;
};

// Commit id and message of a fetched package; an empty commit id means
// nothing is known.
class PackageMeta {
 public:
  PackageMeta() = default;
  PackageMeta(std::string commitID, std::string commitMessage)
      : gitCommitID_(std::move(commitID)), gitCommitMessage_(std::move(commitMessage)) {}
  const std::string& GitCommitID() const { return gitCommitID_; }
  const std::string& GitCommitMessage() const { return gitCommitMessage_; }

  friend bool operator==(const PackageMeta&, const PackageMeta&) = default;

 private:
  std::string gitCommitID_;
  std::string gitCommitMessage_;
};

}  // namespace sourcebundle
