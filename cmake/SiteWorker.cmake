# Writes the site's service worker from its template: the files it keeps
# (the page as "./" and each file of the site) and a build name made from
# their contents, so that a build that changes any file brings a new
# worker and a build that changes none keeps the old one.
#   cmake -DSITE=<site dir> -DTEMPLATE=<sw.js> -DFILES=<a;b;...> -P SiteWorker.cmake
foreach(var SITE TEMPLATE FILES)
  if(NOT ${var})
    message(FATAL_ERROR "SiteWorker.cmake: -D${var}=... is missing")
  endif()
endforeach()
set(sums "")
set(list "'./'")
foreach(f IN LISTS FILES)
  file(SHA256 "${SITE}/${f}" sum)
  string(APPEND sums "${f} ${sum}\n")
  string(APPEND list ", '${f}'")
endforeach()
string(SHA256 version "${sums}")
string(SUBSTRING "${version}" 0 16 version)
file(READ "${TEMPLATE}" text)
string(REPLACE "@QUOBS_SITE_VERSION@" "${version}" text "${text}")
string(REPLACE "@QUOBS_SITE_FILES@" "${list}" text "${text}")
file(WRITE "${SITE}/sw.js" "${text}")
