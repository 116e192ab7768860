// What the program and its PDF checker `kivpdfcheck` say to each other, and the limits both keep.
//
// The checker reads requests on its standard input, one at a time, each answered before the next is sent,
// and answers in lines on its standard output:
//   "open <password bytes> <document bytes>\n", then the password and the document: loads the document
//       through the PDF adapter, reads its page count and the outline. "at load\n", "at pages\n" and
//       "at outline\n" say which step starts; the answer is "open <page count>\n", or "fail <error>\n"
//       when the PDF library refuses the document (its error code, never 0).
//   "page <index>\n": reads that page's size and renders the page at a small size, annotations included.
//       Answers "page <index>\n", or "fail 0\n" when no document is open or there is no such page.
//   "show <index> <view width> <reference width>\n": renders that page the way the program shows it (the
//       size pages::renderSize gives for the page's size and the two widths, without annotations) into the
//       shared page memory, rows top-down, 4 bytes a pixel (B, G, R, 0xFF), no gaps. Answers
//       "show <index> <pixel width> <pixel height> <point width> <point height>\n", or "fail 0\n" (no such
//       page, nothing to draw, no shared page memory).
//   "close\n": drops the open document; no answer.
// The end of its input ends the checker. The password is never on the command line and never logged.
// The shared page memory is a file descriptor the program hands down, named by kPageMemoryOption and its
// number; the checker sizes it for each page it shows.
#pragma once

#include <chrono>
#include <cstdint>

namespace kiv::pdfcheck {

// The checker's file name: beside the program in the build tree, in <prefix>/libexec/kivplayer installed.
inline constexpr char kProgramName[] = "kivpdfcheck";
inline constexpr char kInstalledFolder[] = "../libexec/kivplayer";

// How long one request may take before the checker is killed; the document (or page) counts as damaged
// when it kept the checker running that long (a checker stopped or stalled meanwhile is not its fault).
// A real document opens in milliseconds and a page renders small in a few (bench/README.md).
inline constexpr std::chrono::milliseconds kDeadline{5000};
// A request whose answer is no longer wanted (a newer document was chosen) gets this much more time
// to answer before the checker is killed and started anew for the newer one.
inline constexpr std::chrono::milliseconds kSupersedeGrace{150};

// The checker's own limits: it ends itself when one request runs this long (the program kills it long
// before; this holds if the program is gone), its data may not grow past kMemoryLimit (a document that
// keeps allocating fails there), it writes no core file, and when a new document comes while its
// resident size is past kRecycleResident it ends without answering (status 0), and the program sends
// that document to a fresh one.
inline constexpr unsigned kBackstopSeconds = 15;
inline constexpr std::uint64_t kMemoryLimit = std::uint64_t(768) << 20;
inline constexpr std::uint64_t kRecycleResident = std::uint64_t(256) << 20;

// The checker's option that names the shared page memory's descriptor.
inline constexpr char kPageMemoryOption[] = "--page-memory";

// Pages are rendered with this many pixels on their longer side.
inline constexpr int kRenderSide = 32;

// A request's password may have at most this many bytes; a document at most INT32_MAX (the adapter's
// sizes are int).
inline constexpr std::uint32_t kMaxPassword = 4096;

} // namespace kiv::pdfcheck
