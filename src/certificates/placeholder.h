// The placeholder candidate of the test prints: every field that prints shows it is void, so
// the operator can align the certificate and Form 610 stock and see where each field lands.
//
// First name, last name, suffix, address and city are "VOID-" repeated to their widths; middle
// initial "X", state "XX", call "XVOIDX", ZIP 99999, born 04/08/1999; class held "VOIDVOID", new
// class "None", every element blank; the three certificate and the three Form 610 signers
// "XVOIDX" (which marks the Form 610 as the test print); items 4C to 4F and 6 "Y", 7B 04/08/99,
// 8 "N"; the notes carry a void text under the tags 4C and 7A, so the form's note fields show
// too. Its session is the session given; it is verified and counts as completed.
#pragma once
#include <string>

#include "store/records.h"

namespace koba::certificates {

[[nodiscard]] store::CandidateRecord placeholder_candidate(const store::SessionRecord& session);
// "VOID-" repeated to a width.
[[nodiscard]] std::string void_text(std::size_t width);

}  // namespace koba::certificates
