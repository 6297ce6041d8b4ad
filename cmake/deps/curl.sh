# Only what the crash-report mail (SMTP) and HTTP(S) need, over Schannel.
# The per-target file of check results spares most of the slow configure.
# Built as one translation unit per few sources (a unity build): every
# source parses the Windows and socket headers, which is most of its time
# (measured: 41 s of processor time against 179 s). The HTTP, mail and
# crash-report tests run through this library.
build_dep() {
  local checks=$TOP_RECIPES/curl-checks-$TARGET.cmake extra=()
  [ -f "$checks" ] && extra=(-C "$checks")
  cmake_dep "$1" "$2" "$3" "${extra[@]}" -DCMAKE_UNITY_BUILD=ON \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF \
    -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DENABLE_MANUAL=OFF -DCURL_DISABLE_LDAP=ON \
    -DCURL_DISABLE_LDAPS=ON -DCURL_DISABLE_FTP=ON -DCURL_DISABLE_FILE=ON -DCURL_DISABLE_TELNET=ON \
    -DCURL_DISABLE_DICT=ON -DCURL_DISABLE_TFTP=ON -DCURL_DISABLE_RTSP=ON -DCURL_DISABLE_POP3=ON \
    -DCURL_DISABLE_IMAP=ON -DCURL_DISABLE_GOPHER=ON -DCURL_DISABLE_MQTT=ON -DCURL_DISABLE_SMB=ON \
    -DENABLE_UNIX_SOCKETS=OFF -DCURL_USE_LIBSSH=OFF -DUSE_WIN32_IDN=OFF -DCURL_CA_PATH=none -DCURL_CA_BUNDLE=none
}
