# Writes the site's hashes into its page and its service worker: SITE/index.html from SOURCE's,
# with the SHA-256 of the files the page checks before it uses them (zuk3.js, zuk3.wasm,
# zuk3.data), then SITE/sw.js from SOURCE/sw.js.in, with the SHA-256 of every file the worker
# keeps (the page, those three, the music's worklet, the contents and text/) and an edition made
# of them all, so that every build that changes one of them is a new worker, which replaces the
# cache of the old one.
#   cmake -DSITE=<site folder> -DSOURCE=<frontends/web> -P edition.cmake

# The SHA-256 of the file `path` as Subresource Integrity writes it: "sha256-" and base64.
function(zuk_integrity path out)
  file(SHA256 ${path} hex)
  set(digits "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  set(text "")
  # 32 bytes: ten groups of three, each four base64 digits, then two bytes: three digits and "=".
  foreach(group RANGE 10)
    math(EXPR at "${group} * 6")
    string(SUBSTRING ${hex} ${at} 6 bytes)
    string(LENGTH ${bytes} length)
    if(length LESS 6)
      string(APPEND bytes "00")
    endif()
    math(EXPR value "0x${bytes}")
    foreach(shift 18 12 6 0)
      math(EXPR digit "(${value} >> ${shift}) & 63")
      string(SUBSTRING ${digits} ${digit} 1 c)
      string(APPEND text ${c})
    endforeach()
  endforeach()
  string(SUBSTRING ${text} 0 43 text)
  set(${out} "sha256-${text}=" PARENT_SCOPE)
endfunction()

zuk_integrity(${SITE}/zuk3.js ZUK_SHA256_JS)
zuk_integrity(${SITE}/zuk3.wasm ZUK_SHA256_WASM)
zuk_integrity(${SITE}/zuk3.data ZUK_SHA256_DATA)
configure_file(${SOURCE}/index.html ${SITE}/index.html @ONLY)

file(GLOB text RELATIVE ${SITE} ${SITE}/text/*)
list(SORT text)
set(ZUK_SITE_FILES "")
set(hashes "")
foreach(name index.html zuk3.js zuk3.wasm zuk3.data zuk3-audio.js contents.html ${text})
  zuk_integrity(${SITE}/${name} hash)
  if(name STREQUAL "index.html")
    set(name "./")
  endif()
  string(APPEND ZUK_SITE_FILES "\n  \"${name}\": \"${hash}\",")
  string(APPEND hashes ${hash})
endforeach()
string(REGEX REPLACE ",$" "" ZUK_SITE_FILES "${ZUK_SITE_FILES}")
string(SHA256 edition "${hashes}")
string(SUBSTRING ${edition} 0 16 ZUK_SITE_EDITION)
configure_file(${SOURCE}/sw.js.in ${SITE}/sw.js @ONLY)
