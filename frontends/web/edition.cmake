# Writes the page's service worker, SITE/sw.js, from TEMPLATE: its edition is a hash of the page's
# four files, so that every build that changes one of them is a new worker, which replaces the
# cache of the old one.
#   cmake -DSITE=<site folder> -DTEMPLATE=<sw.js.in> -P edition.cmake
set(hashes "")
foreach(name index.html zuk3.js zuk3.wasm zuk3.data)
  file(SHA256 ${SITE}/${name} hash)
  string(APPEND hashes ${hash})
endforeach()
string(SHA256 edition "${hashes}")
string(SUBSTRING ${edition} 0 16 ZUK_SITE_EDITION)
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
