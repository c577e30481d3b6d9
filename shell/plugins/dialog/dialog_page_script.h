// The dialog plugin's page script: the page's alert shows the native message dialog
// without waiting for it, and its confirm asks through the native confirmation and gives
// a promise of true or false instead of blocking the page.
#pragma once

#include <string_view>

namespace corvane::shell {

std::string_view dialog_page_script();

}  // namespace corvane::shell
