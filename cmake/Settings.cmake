# Build-time settings of the application record. Each is checked here so that a bad
# value stops the configuration with a message instead of producing a broken record.

set(CORVANE_DEFAULT_SERVER_URL "https://comunicador.zenquil.app" CACHE STRING
    "Default API server: https, scheme and host only, no path, no trailing slash")
set(CORVANE_UPDATE_HOST "updates.zenquil.app" CACHE STRING
    "Host of the update endpoint; the path is fixed")
# The key is the base64 text of the whole minisign public-key file (manifest/update-key.pub).
set(CORVANE_UPDATE_PUBKEY "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNTFFQUY1RDFEMkQyRTkyRApSV1F0NmRMUzBmWHFVWWFpcHRMTHJCTjhYd1M2czFpb2IrTWlucEJyYzRzaW5WVXlKejQ5dm1FMQo=" CACHE STRING
    "Base64 of the minisign public-key file that verifies downloaded updates")
set(CORVANE_DEV_URL "http://localhost:1420" CACHE STRING
    "Address of the development server that only development builds load from")
set(CORVANE_DEV_BUILD OFF CACHE BOOL "Load pages from CORVANE_DEV_URL instead of the embedded files")
set(CORVANE_WEB_DIST "" CACHE PATH
    "Web build folder to embed instead of the project's own ui/assets")

if(NOT CORVANE_DEFAULT_SERVER_URL MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?$")
  message(FATAL_ERROR "CORVANE_DEFAULT_SERVER_URL must be https://HOST with no path and no "
                      "trailing slash; got '${CORVANE_DEFAULT_SERVER_URL}'")
endif()
if(NOT CORVANE_UPDATE_HOST MATCHES "^[A-Za-z0-9.-]+(:[0-9]+)?$")
  message(FATAL_ERROR "CORVANE_UPDATE_HOST must be a bare host name; got '${CORVANE_UPDATE_HOST}'")
endif()
string(LENGTH "${CORVANE_UPDATE_PUBKEY}" _corvane_pubkey_len)
if(NOT _corvane_pubkey_len EQUAL 152 OR NOT CORVANE_UPDATE_PUBKEY MATCHES "^[A-Za-z0-9+/]+=*$")
  message(FATAL_ERROR "CORVANE_UPDATE_PUBKEY must be 152 characters of base64 (a minisign "
                      "public-key file); got ${_corvane_pubkey_len} characters")
endif()
if(NOT CORVANE_DEV_URL MATCHES "^https?://[^/ ]+(/.*)?$")
  message(FATAL_ERROR "CORVANE_DEV_URL must be an http or https address; got '${CORVANE_DEV_URL}'")
endif()
if(CORVANE_WEB_DIST AND NOT IS_DIRECTORY "${CORVANE_WEB_DIST}")
  message(FATAL_ERROR "CORVANE_WEB_DIST names no folder: '${CORVANE_WEB_DIST}'")
endif()
if(CORVANE_DEV_BUILD)
  set(CORVANE_DEV_BUILD_INT true)
else()
  set(CORVANE_DEV_BUILD_INT false)
endif()
