// What the fuzzer does after each input beyond the calls: nothing, or, in
// front of the capture library, keeping its capture file small.
#pragma once

namespace d5813_fuzz {

void after_input();

}  // namespace d5813_fuzz
