# What every package of textsort says about itself: the Debian and RPM
# packages (cmake/Install.cmake) and the Windows installer
# (cmake/PackageWindows.cmake). The maintainer and home page are
# placeholders until whoever ships the packages sets them:
#
#   cmake -S . -B build -DTEXTSORT_MAINTAINER="Name <address>" -DTEXTSORT_URL=https://...
include_guard(GLOBAL)

set(TEXTSORT_MAINTAINER "The textsort developers <textsort@users.noreply.invalid>" CACHE STRING
  "Maintainer of the packages: name <address> (the default is a placeholder)")
set(TEXTSORT_URL "https://textsort.invalid/" CACHE STRING
  "Home page of the packages (the default is a placeholder)")
set(TEXTSORT_PUBLISHER "The textsort developers")
