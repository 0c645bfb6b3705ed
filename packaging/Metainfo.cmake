# Writes the software centre's metadata from its template, with the USB
# devices of the product table (MODALIASES, a file of <modalias> lines).
# usage: cmake -DTEMPLATE=... -DMODALIASES=... -DOUT=... -DMORVEX_APPSTREAM_ID=...
#              -DMORVEX_PACKAGE_VERSION=... -DMORVEX_RELEASE_DATE=... -P Metainfo.cmake
file(READ ${MODALIASES} MORVEX_MODALIASES)
configure_file(${TEMPLATE} ${OUT} @ONLY)
