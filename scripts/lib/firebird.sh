# Firebird helpers shared by the scripts. Source it: . scripts/lib/firebird.sh
#
# fb_make_root DIR         lays out a private Firebird root in DIR: configuration, message file,
#                          plugins (the embedded engine libEngine12.so among them) and the
#                          character-set module intl/libfbintl.so as real copies; with
#                          FIREBIRD=DIR the client library serves ":path" locations through the
#                          embedded engine, without a server.
# fb_create_db ROOT FILE SQL
#                          creates the database FILE (dialect 1, WIN1251) in embedded mode and
#                          runs the Windows-1251 script SQL in it.
#
# Using the library on such a file: export FIREBIRD=ROOT FIREBIRD_LOCK=ROOT/lock
# FIREBIRD_TMP=ROOT/tmp, and give the configured entry an empty server part (ServIPn empty or
# blank) so that DBPath reads ":FILE".

FB_PKG_DIR=${FB_PKG_DIR:-/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)/firebird/3.0}
FB_ISQL=${FB_ISQL:-isql-fb}

fb_make_root() {
  local root=$1
  mkdir -p "$root/intl" "$root/plugins" "$root/lock" "$root/tmp" "$root/data" || return 1
  # A symbolic link would make the engine look for fbintl.conf beside the link's target and
  # report WIN1251 as not defined.
  cp -f "$FB_PKG_DIR"/intl/libfbintl.so "$FB_PKG_DIR"/intl/fbintl.conf "$root/intl/" || return 1
  cp -f "$FB_PKG_DIR"/plugins/*.so "$root/plugins/" || return 1
  cp -f "$FB_PKG_DIR"/firebird.msg "$FB_PKG_DIR"/plugins.conf "$root/" || return 1
  : > "$root/databases.conf"
  if [ ! -f "$root/firebird.conf" ]; then
    printf 'ServerMode = Super\n' > "$root/firebird.conf"
  fi
}

fb_embedded_env() {
  local root=$1
  echo "FIREBIRD=$root FIREBIRD_LOCK=$root/lock FIREBIRD_TMP=$root/tmp"
}

fb_create_db() {
  local root=$1 file=$2 sql=$3
  local tmp
  tmp=$(mktemp) || return 1
  {
    printf "SET SQL DIALECT 1;\nCREATE DATABASE '%s' PAGE_SIZE 4096 DEFAULT CHARACTER SET WIN1251;\n" "$file"
    cat "$sql"
    printf '\nCOMMIT;\n'
  } > "$tmp"
  # isql reads its script from a file: from standard input it drops bytes above 127.
  env FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" FIREBIRD_TMP="$root/tmp" \
    "$FB_ISQL" -q -b -sqldialect 1 -ch WIN1251 -user SYSDBA -i "$tmp"
  local rc=$?
  rm -f "$tmp"
  return $rc
}
