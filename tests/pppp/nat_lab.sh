#!/usr/bin/env bash
# NAT lab: reaching a device by ID across two NATs, on one machine, inside namespaces this
# script makes and that vanish with it. Usage: nat_lab.sh BIN_DIR (pppp_test_device and
# pppp_lab_client are there; the desktop client and devsim too for the GUI case). Exit 77
# (skipped) when namespaces or the engines are missing, or, after every other case passed,
# when the GUI case could not run (no Xvfb, accessibility bus or client build).
#
#   wan (this script's own network namespace): bridge 198.18.0.1/24, broker and TURN relay,
#     a second TURN relay on 198.18.0.2 (the same secret) standing in for the first
#     natA 198.18.0.10 -- lanA 198.19.1.1/24 -- hostA 198.19.1.2 (the client)
#     natB 198.18.0.20 -- lanB 198.19.2.1/24 -- hostB 198.19.2.2 (the device)
#     void 198.18.0.254: where the wan sends the private 198.19.0.0/16, dropped silently
#   IPv6 beside it, routed and not translated, as home routers give it: wan fd00:18::/64 (broker
#     fd00:18::1, natA ::10, natB ::20), lanA fd00:19:1::/64, lanB fd00:19:2::/64 (hosts ::2);
#     each NAT's IPv6 firewall lets in only what answers a flow from its LAN.
# NAT namespaces masquerade (cone); "fully-random" makes one symmetric. Their input chains
# drop everything, so a punch packet that arrives early leaves no conntrack entry behind.
# Every address is from 198.18.0.0/15; nothing is linked to a real interface.
set -uo pipefail

BIN=$(cd "${1:?bin dir}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
if [ "${VANTOR_IN_LAB:-}" != 1 ]; then
  for p in mosquitto mosquitto_passwd mosquitto_rr turnserver nft ip unshare nsenter; do
    command -v "$p" >/dev/null 2>&1 || PATH=$PATH:/usr/sbin:/sbin
    command -v "$p" >/dev/null 2>&1 || { echo "SKIP: $p missing (scripts/deps.sh)"; exit 77; }
  done
  if ! unshare -Urnm --propagation private true 2>/tmp/nat_lab_unshare.$$; then
    echo "SKIP: unshare refused: $(cat /tmp/nat_lab_unshare.$$)"; rm -f /tmp/nat_lab_unshare.$$
    exit 77
  fi
  rm -f /tmp/nat_lab_unshare.$$
  VANTOR_IN_LAB=1 exec unshare -Urnm --propagation private bash "$0" "$@"
fi

WORK=$(mktemp -d /tmp/vantor-natlab-XXXXXX)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
fail=0
say() { echo "lab: $(date +%T) $*"; }

# A namespace is a sleeping process of its own; nsenter reaches it by pid (left in NS).
newns() {
  unshare -n sleep 600 </dev/null >/dev/null 2>&1 &
  NS=$!
  PIDS+=("$NS")
  # The child has its namespace once its net link differs from ours.
  for _ in $(seq 100); do
    [ "$(readlink /proc/$NS/ns/net)" != "$(readlink /proc/self/ns/net)" ] && break
    sleep 0.02
  done
}
in_ns() { local pid=$1; shift; nsenter -t "$pid" -n "$@"; }

ip link set lo up
ip link add wan0 type bridge && ip addr add 198.18.0.1/24 dev wan0 && ip link set wan0 up
ip addr add 198.18.0.2/24 dev wan0
ip addr add fd00:18::1/64 dev wan0 nodad
echo 1 > /proc/sys/net/ipv4/ip_forward
echo 1 > /proc/sys/net/ipv6/conf/all/forwarding

newns; NATA=$NS; newns; NATB=$NS; newns; HOSTA=$NS; newns; HOSTB=$NS; newns; VOID=$NS

link_wan() {  # pid address [ipv6-address]
  local pid=$1 addr=$2 name=w$1
  ip link add "$name" type veth peer name wan
  ip link set "$name" master wan0 up
  ip link set wan netns "$pid"
  in_ns "$pid" ip addr add "$addr/24" dev wan
  [ -n "${3:-}" ] && in_ns "$pid" ip addr add "$3/64" dev wan nodad
  in_ns "$pid" ip link set wan up
  in_ns "$pid" ip link set lo up
}
link_wan "$NATA" 198.18.0.10 fd00:18::10
link_wan "$NATB" 198.18.0.20 fd00:18::20
ip -6 route add fd00:19:1::/64 via fd00:18::10
ip -6 route add fd00:19:2::/64 via fd00:18::20
link_wan "$VOID" 198.18.0.254
ip route add 198.19.0.0/16 via 198.18.0.254
in_ns "$VOID" nft -f - <<'NFT'
table ip void {
  chain in {
    type filter hook input priority 0; policy drop;
  }
  chain pass {
    type filter hook forward priority 0; policy drop;
  }
}
NFT

link_lan() {  # natpid hostpid subnet-prefix(198.19.N) ipv6-prefix(fd00:19:N)
  local nat=$1 host=$2 net=$3 net6=$4
  ip link add "l$host" type veth peer name lan netns "$nat"
  ip link set "l$host" netns "$host"
  in_ns "$host" ip link set "l$host" name eth0
  in_ns "$host" ip addr add "$net.2/24" dev eth0
  in_ns "$host" ip link set eth0 up
  in_ns "$host" ip link set lo up
  in_ns "$host" ip route add default via "$net.1"
  in_ns "$host" ip addr add "$net6::2/64" dev eth0 nodad
  in_ns "$host" ip -6 route add default via "$net6::1"
  in_ns "$nat" ip addr add "$net.1/24" dev lan
  in_ns "$nat" ip addr add "$net6::1/64" dev lan nodad
  in_ns "$nat" ip link set lan up
  in_ns "$nat" ip route add default via 198.18.0.1
  in_ns "$nat" ip -6 route add default via fd00:18::1
  in_ns "$nat" sh -c 'echo 1 > /proc/sys/net/ipv4/ip_forward; echo 1 > /proc/sys/net/ipv6/conf/all/forwarding'
}
link_lan "$NATA" "$HOSTA" 198.19.1 fd00:19:1
link_lan "$NATB" "$HOSTB" 198.19.2 fd00:19:2

set_nat() {  # pid cone|symmetric [forward: TCP 5001 to 198.19.2.2 | noudp | noudp-no3478]
  local random="" forward="" block=""
  [ "$2" = symmetric ] && random="fully-random"
  [ "${3:-}" = forward ] && forward='chain pre {
    type nat hook prerouting priority -100; policy accept;
    iifname "wan" tcp dport 5001 dnat to 198.19.2.2:5001
  }'
  # A network that lets no UDP out (and, with no3478, no TCP to the relay's usual port either).
  case "${3:-}" in
    noudp) block='meta l4proto udp drop' ;;
    noudp-no3478) block='meta l4proto udp drop
    tcp dport 3478 drop' ;;
    cut) block='drop' ;;  # the uplink is gone, silently: nothing passes either way
  esac
  in_ns "$1" nft -f - <<NFT
flush ruleset
table ip lab {
  $forward
  chain input {
    type filter hook input priority 0; policy drop;
  }
  chain outbound {
    type filter hook forward priority 0; policy accept;
    $block
  }
  chain post {
    type nat hook postrouting priority 100; policy accept;
    oifname "wan" masquerade $random
  }
}
table ip6 lab6 {
  chain outbound {
    type filter hook forward priority 0; policy drop;
    $block
    ct state established,related accept
    iifname "lan" accept
  }
}
NFT
}

# Broker and relay on the wan.
cd "$WORK"
touch passwd
mosquitto_passwd -b passwd alice alice-pw
mosquitto_passwd -b passwd bob bob-pw
mosquitto_passwd -b passwd LABDEV1 dev-pw
mosquitto_passwd -b passwd load load-pw
mosquitto_passwd -b passwd carol carol-pw
mosquitto_passwd -b passwd turnsvc turnsvc-pw
# alice's presence probes sign in under a client ID of her own (the guard refuses any other).
ALICE_PROBE_ID=cli-alice-$(printf '%032x' 42)
GUICAM=VNTB000042LABAA  # a P2P camera of a known family, played by devsim for the GUI case
mosquitto_passwd -b passwd "$GUICAM" cam-pw
# A device answers only the accounts bound to it; every sign-in's client ID is bound to its
# account by the broker's guard plugin, so nobody can take over a device's ID or its queue.
# Every account may ask the relay credential service under its own name only; the service
# (turnsvc, which alone holds the relay's secret) reads those requests and answers on the
# asker's answer topics.
cat > acl <<'ACL'
pattern read p2p/v1/dev/%u/in
pattern write p2p/v1/dev/%u/state
pattern read p2p/v1/cli/%u/#
pattern write p2p/v1/svc/turn/%u
user turnsvc
topic read p2p/v1/svc/turn/+
topic write p2p/v1/cli/#
user carol
topic write p2p/v1/dev/LABDEV1/in
topic read p2p/v1/dev/LABDEV1/state
user alice
topic write p2p/v1/dev/LABDEV1/in
topic read p2p/v1/dev/LABDEV1/state
topic write p2p/v1/dev/VNTB000042LABAA/in
topic read p2p/v1/dev/VNTB000042LABAA/state
user LABDEV1
topic write p2p/v1/cli/alice/+
topic write p2p/v1/cli/carol/+
user VNTB000042LABAA
topic write p2p/v1/cli/alice/+
user load
topic readwrite p2p/v1/dev/#
ACL
printf 'user root\npersistence false\nallow_anonymous false\npassword_file %s/passwd\nacl_file %s/acl\nplugin %s/vantor_mqtt_guard.so\nplugin_opt_service_accounts load,turnsvc\nlistener 1883 198.18.0.1\nlistener 1883 fd00:18::1\n' "$WORK" "$WORK" "$BIN" > mosquitto.conf
# The broker over TLS, its certificate from a CA the lab makes, on both its addresses: every
# client, device and the credential service reach it so (TLS is what a file without tls=off
# gets). Plain 1883 stays for the lab's own probes and for the case that asks for plain; the
# same broker on 8884 presents a certificate from a CA the clients do not trust, as one in the
# middle would.
make_ca() {  # name: NAME-ca.pem and NAME-cert.pem / NAME-key.pem for 198.18.0.1 and fd00:18::1
  openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=$1 CA" \
    -keyout "$1-ca-key.pem" -out "$1-ca.pem" >/dev/null 2>&1 &&
  openssl req -newkey rsa:2048 -nodes -subj /CN=198.18.0.1 -keyout "$1-key.pem" \
    -out "$1.csr" >/dev/null 2>&1 &&
  printf 'subjectAltName=IP:198.18.0.1,IP:fd00:18::1\n' > "$1.ext" &&
  openssl x509 -req -in "$1.csr" -CA "$1-ca.pem" -CAkey "$1-ca-key.pem" -CAcreateserial \
    -days 1 -extfile "$1.ext" -out "$1-cert.pem" >/dev/null 2>&1
}
make_ca broker && make_ca rogue || { say "no broker certificates"; exit 1; }
for addr in 198.18.0.1 fd00:18::1; do
  printf 'listener 8883 %s\ncafile %s/broker-ca.pem\ncertfile %s/broker-cert.pem\nkeyfile %s/broker-key.pem\n' \
    "$addr" "$WORK" "$WORK" "$WORK" >> mosquitto.conf
done
printf 'listener 8884 198.18.0.1\ncafile %s/rogue-ca.pem\ncertfile %s/rogue-cert.pem\nkeyfile %s/rogue-key.pem\n' \
  "$WORK" "$WORK" "$WORK" >> mosquitto.conf
SECRET=lab-secret
# Short lives, so that one case outlives both its first credential and its first allocation.
CRED_LIFETIME=12 ALLOC_LIFETIME=30
# The relay's own certificate for TURN over TLS (libnice does not check it: what runs inside is
# the end-to-end TLS pinned by the fingerprints).
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=turn.vantor.lab \
  -keyout turn-key.pem -out turn-cert.pem >/dev/null 2>&1 || { say "no relay certificate"; exit 1; }
cat > turnserver.conf <<TURN
listening-ip=198.18.0.1
relay-ip=198.18.0.1
listening-port=3478
tls-listening-port=443
cert=$WORK/turn-cert.pem
pkey=$WORK/turn-key.pem
use-auth-secret
static-auth-secret=$SECRET
realm=vantor.lab
no-dtls
no-cli
fingerprint
max-allocate-lifetime=$ALLOC_LIFETIME
verbose
no-multicast-peers
pidfile=$WORK/turn.pid
log-file=$WORK/turn.log
simple-log
TURN
mosquitto -c mosquitto.conf > mosquitto.log 2>&1 & MOSQ_PID=$!; PIDS+=($MOSQ_PID)
start_turn() { TURN_START=$(date +%s); turnserver -c "$WORK/turnserver.conf" > "$WORK/turn.out" 2>&1 & TURN_PID=$!; PIDS+=($TURN_PID); }
start_turn
sed -e 's/198\.18\.0\.1$/198.18.0.2/' -e 's/turn\.pid$/turn2.pid/' -e 's/turn\.log$/turn2.log/' \
  turnserver.conf > turnserver2.conf
turnserver -c "$WORK/turnserver2.conf" > "$WORK/turn2.out" 2>&1 & PIDS+=($!)
# A relay on the wan's IPv6 address only (the same secret), for the dual-stack relayed case.
# libnice asks no address family in its allocations, for which the standard default is IPv4,
# which this relay has none of: it relays in the family it is reached over.
sed -e 's/198\.18\.0\.1$/fd00:18::1/' -e 's/turn\.pid$/turn6.pid/' -e 's/turn\.log$/turn6.log/' \
  turnserver.conf > turnserver6.conf
printf 'allocation-default-address-family=keep\n' >> turnserver6.conf
turnserver -c "$WORK/turnserver6.conf" > "$WORK/turn6.out" 2>&1 & PIDS+=($!)
wait_tcp() {  # host port
  for _ in $(seq 250); do
    (exec 3<>"/dev/tcp/$1/$2") 2>/dev/null && return 0
    sleep 0.02
  done
  return 1
}
wait_tcp 198.18.0.1 1883 && wait_tcp 198.18.0.1 8883 ||
  { say "broker did not start"; cat mosquitto.log; exit 1; }
wait_tcp 198.18.0.1 3478 || { say "TURN relay did not start"; cat turn.out; exit 1; }
wait_tcp 198.18.0.2 3478 || { say "second TURN relay did not start"; cat turn2.out; exit 1; }
wait_tcp fd00:18::1 3478 || { say "IPv6 TURN relay did not start"; cat turn6.out; exit 1; }
# The relay credential service, the only holder of the secret; carol is not served.
printf 'broker=198.18.0.1:8883\nca=%s/broker-ca.pem\nuser=turnsvc\npassword=turnsvc-pw\nsecret=%s\nlifetime=%s\naccounts=alice\n' \
  "$WORK" "$SECRET" "$CRED_LIFETIME" > credd.conf
chmod 600 credd.conf
CREDD_PID=""
start_credd() {
  "$BIN/vantor_turn_credd" "$WORK/credd.conf" > "$WORK/credd.out" 2>&1 & CREDD_PID=$!; PIDS+=($CREDD_PID)
  for _ in $(seq 250); do grep -q ready "$WORK/credd.out" 2>/dev/null && return 0; sleep 0.02; done
  say "credential service did not start"; cat "$WORK/credd.out"; return 1
}
start_credd || exit 1

encode_init() {  # host:port -> a server initialisation string
  printf '%s' "$1" | od -An -tu1 | tr -s ' ' '\n' | sed '/^$/d' |
    awk '{printf "%c%c", 65+int($1/16), 65+$1%16}'
}
INIT=$(encode_init 198.18.0.1:8883)  # over TLS
INIT6=$(encode_init '[fd00:18::1]:8883')  # the same broker, over IPv6
INIT_PLAIN=$(encode_init 198.18.0.1:1883) INIT_ROGUE=$(encode_init 198.18.0.1:8884)
cred() {  # file user password: no relay secret, only the account's own password; the lab's CA
  printf 'user=%s\npassword=%s\ndevice.LABDEV1=dev-pw\nturn=198.18.0.1:3478\nca=%s/broker-ca.pem\n' \
    "$2" "$3" "$WORK" > "$1"
  chmod 600 "$1"
}
cred "$WORK/alice" alice alice-pw
cred "$WORK/carol" carol carol-pw
# Both relays, the first one first.
cp "$WORK/alice" "$WORK/alice-two-relays"
printf 'turn=198.18.0.2:3478\n' >> "$WORK/alice-two-relays"
# An old client file that still holds the secret (kept working for a transition).
cp "$WORK/alice" "$WORK/alice-legacy"
printf 'turn-secret=%s\n' "$SECRET" >> "$WORK/alice-legacy"
cp "$WORK/alice" "$WORK/alice-streams"
printf 'turn-tcp=198.18.0.1:3478\nturn-tls=198.18.0.1:443\n' >> "$WORK/alice-streams"
cred "$WORK/bob" bob bob-pw
# Relays by IPv6 address only: one that never answers (nothing has fd00:18::3) before the
# relay on fd00:18::1, so the STUN probe has to find the live one over IPv6.
grep -v '^turn=' "$WORK/alice" > "$WORK/alice-turn6"; chmod 600 "$WORK/alice-turn6"
printf 'turn=[fd00:18::3]:3478\nturn=[fd00:18::1]:3478\n' >> "$WORK/alice-turn6"
# The same account without ca=: TLS against the system's CA store, which lacks the lab's CA;
# and one that asks for plain MQTT.
grep -v '^ca=' "$WORK/alice" > "$WORK/alice-system-ca"; chmod 600 "$WORK/alice-system-ca"
cp "$WORK/alice" "$WORK/alice-plain"
printf 'tls=off\n' >> "$WORK/alice-plain"
# The device keeps its TLS identity in a file, so its certificate survives restarts and
# clients can pin it; an impostor with the device's broker password has an identity of its own.
cp "$WORK/alice" "$WORK/device-cred"
printf 'identity=%s/device-identity.pem\n' "$WORK" >> "$WORK/device-cred"
export VANTOR_BROADCAST_ADDR=127.255.255.255 VANTOR_PPPP_DISCOVERY_MS=6000

DEVICE_PID=""
start_device() {  # [ICE addresses]
  # nsenter itself becomes the device (no fork), so DEVICE_PID is the device process.
  VANTOR_PPPP_CREDENTIALS="${DEVICE_CRED:-$WORK/device-cred}" nsenter -t "$HOSTB" -n \
    "$BIN/pppp_test_device" LABDEV1 "$INIT" "${1:-198.19.2.2}" > "$WORK/device.out" 2>&1 &
  DEVICE_PID=$!
  PIDS+=("$DEVICE_PID")
  local ok=""
  for _ in $(seq 250); do grep -q ready "$WORK/device.out" 2>/dev/null && ok=1 && break; sleep 0.02; done
  [ -n "$ok" ] || { say "device did not start"; cat "$WORK/device.out"; return 1; }
  # Ready on the broker once its retained presence reads "online" (it signs in in the
  # background); an offer sent before would find nobody subscribed.
  for _ in $(seq 50); do
    [ "$(mosquitto_sub -h 198.18.0.1 -p 1883 -u alice -P alice-pw -V mqttv5 -i "$ALICE_PROBE_ID" \
         -t p2p/v1/dev/LABDEV1/state -C 1 -W 1 2>/dev/null)" = online ] && return 0
  done
  say "device never announced itself"; cat "$WORK/device.out"; return 1
}

announced() {  # device-id: its retained presence reads "online" (bounded: 100 reads, 0.2 s apart)
  for _ in $(seq 100); do
    [ "$(mosquitto_sub -h 198.18.0.1 -p 1883 -u alice -P alice-pw -V mqttv5 -i "$ALICE_PROBE_ID" \
         -t "p2p/v1/dev/$1/state" -C 1 -W 1 2>/dev/null)" = online ] && return 0
    sleep 0.2
  done
  return 1
}

# The desktop client in hostA shows live video of a devsim camera in hostB, both NATs
# symmetric: the relay is the only path. The client gets brokers, credentials and its ICE
# address from the environment, like a site that runs its own brokers.
gui_skip=""
run_gui_case() {
  local name=gui-symmetric-relayed tool
  for tool in Xvfb dbus-run-session xdotool xwd xwininfo ffmpeg; do
    command -v "$tool" >/dev/null 2>&1 || { gui_skip="$tool missing"; break; }
  done
  [ -x /usr/libexec/at-spi-bus-launcher ] || gui_skip=${gui_skip:-"at-spi-bus-launcher missing"}
  /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || gui_skip=${gui_skip:-"python3-pyatspi missing"}
  [ -x "$BIN/vantor" ] && [ -x "$BIN/devsim" ] || gui_skip=${gui_skip:-"vantor or devsim not built"}
  if [ -n "$gui_skip" ]; then say "SKIP $name: $gui_skip"; return; fi
  set_nat "$NATA" symmetric; set_nat "$NATB" symmetric
  printf 'user=alice\npassword=alice-pw\ndevice.%s=cam-pw\nturn=198.18.0.1:3478\nca=%s/broker-ca.pem\n' \
    "$GUICAM" "$WORK" > "$WORK/gui-cred"
  chmod 600 "$WORK/gui-cred"
  # nsenter itself in the background (it becomes devsim): a backgrounded shell function would
  # leave $! naming a subshell, and the cleanup's kill would miss devsim, which outlived the lab.
  VANTOR_PPPP_CREDENTIALS="$WORK/gui-cred" nsenter -t "$HOSTB" -n env VANTOR_PPPP_ICE_ADDRS=198.19.2.2 \
    "$BIN/devsim" --device "id=$GUICAM,name=Yard camera,kind=camera,user=admin,password=admin,width=640,height=360,fps=15,httpPort=-1" \
    --lan-search-port 0 --servers "$INIT" --no-stdin > "$WORK/devsim.out" 2>&1 &
  PIDS+=($!)
  if ! announced "$GUICAM"; then
    say "FAIL $name: the camera never announced itself"; cat "$WORK/devsim.out"; fail=1; return
  fi
  local out rc
  out=$(VANTOR_PPPP_CREDENTIALS="$WORK/gui-cred" in_ns "$HOSTA" env VANTOR_DEBUG=1 \
        VANTOR_PPPP_SERVERS="$INIT" VANTOR_PPPP_ICE_ADDRS=198.19.1.2 \
        dbus-run-session -- /usr/bin/python3 "$HERE/nat_lab_gui.py" "$BIN/.." \
        "$GUICAM" "Yard camera" 2>&1)
  rc=$?
  echo "$out" | sed "s/^/lab: $name: /"
  if [ $rc -eq 77 ]; then gui_skip=$(tail -1 <<<"$out"); say "SKIP $name: $gui_skip"; return; fi
  [ $rc -eq 0 ] || { say "FAIL $name"; fail=1; }
}

# LAB_INIT, LAB_ICE: the client's brokers and ICE addresses when not the usual IPv4 ones;
# LAB_IP: the IP version the session's path must have; LAB_PIN: the device certificate the
# client pins.
run_case() {  # name natA natB credfile expect bytes [mode] [relay] [nat-block] [client-extra]
  local name=$1 expect=$5 bytes=$6 mode=${7:-} relay=${8:-}
  set_nat "$NATA" "$2" "${9:-}"; set_nat "$NATB" "$3" "${9:-}"
  local out rc
  out=$(VANTOR_PPPP_CREDENTIALS="$4" in_ns "$HOSTA" env VANTOR_PPPP_ICE_ADDRS="${LAB_ICE:-198.19.1.2}" \
        VANTOR_LAB_PIN="${LAB_PIN:-}" VANTOR_DEBUG="${LAB_TRACE:+1}" \
        VANTOR_PPPP_ICE_FORCE_RELAY="${LAB_FORCE_RELAY:-0}" \
        "$BIN/pppp_lab_client" LABDEV1 "${LAB_INIT:-$INIT}" "$bytes" "$expect" ${10:-} 2>&1)
  rc=$?
  echo "$out" | sed "s/^/lab: $name: /"
  if [ $rc -ne 0 ]; then say "FAIL $name (expected $expect)"; fail=1; return; fi
  # LAB_TRACE: a line the transport's trace must hold (the failure named, not only a code).
  if [ -n "${LAB_TRACE:-}" ] && ! grep -qF "$LAB_TRACE" <<<"$out"; then
    say "FAIL $name: the trace does not say '$LAB_TRACE'"; fail=1
  fi
  if [ -n "$mode" ] && ! grep -q "mode=$mode" <<<"$out"; then
    say "FAIL $name: byte 81 is not $mode"; fail=1
  fi
  if [ -n "$relay" ] && ! grep -q "relay=$relay" <<<"$out"; then
    say "FAIL $name: byte 83 (relay transport) is not $relay"; fail=1
  fi
  if [ -n "${LAB_IP:-}" ] && ! grep -q "ip=$LAB_IP" <<<"$out"; then
    say "FAIL $name: the path is not over IPv$LAB_IP"; fail=1
  fi
}

# The credential service: a credential bound to the asking account, valid for the service's
# lifetime and made from the secret; nothing for an account it does not serve, nor for a
# request under another account's name (the broker drops it).
ALICE_RR_ID=cli-alice-$(printf '%032x' 43)
ask_credential() {  # user password account
  local id=cli-$1-$(printf '%032x' 44) nonce
  nonce=$(printf '%032x' $RANDOM)
  mosquitto_rr -h 198.18.0.1 -p 1883 -V mqttv5 -u "$1" -P "$2" -i "$id" -q 1 -W 3 \
    -t "p2p/v1/svc/turn/$3" -e "p2p/v1/cli/$1/$nonce/turn" -D publish correlation-data "$nonce" \
    -n 2>/dev/null
}
credential_cases() {
  local a now user exp pw want
  a=$(ask_credential alice alice-pw alice); now=$(date +%s)
  user=$(sed -n 's/^user=//p' <<<"$a"); pw=$(sed -n 's/^password=//p' <<<"$a"); exp=${user%%:*}
  want=$(printf '%s' "$user" | openssl dgst -sha1 -hmac "$SECRET" -binary | base64)
  if grep -q '^status=ok$' <<<"$a" && [ "${user#*:}" = alice ] && [ -n "$exp" ] &&
     [ "$exp" -gt "$now" ] && [ "$exp" -le $((now + CRED_LIFETIME + 1)) ] && [ "$pw" = "$want" ]; then
    say "credential-issued: ok (user $user, $((exp - now)) s left)"
  else
    say "FAIL credential-issued: $(tr '\n' ' ' <<<"$a")"; fail=1
  fi
  a=$(ask_credential carol carol-pw carol)
  if [ "$a" = status=refused ]; then say "credential-refused: ok"; else
    say "FAIL credential-refused: '$(tr '\n' ' ' <<<"$a")'"; fail=1; fi
  a=$(ask_credential alice alice-pw carol)
  if [ -z "$a" ]; then say "credential-for-another-account: ok (no answer)"; else
    say "FAIL credential-for-another-account: '$(tr '\n' ' ' <<<"$a")'"; fail=1; fi
}

MiB10=10485760
set_nat "$NATA" cone; set_nat "$NATB" cone  # the device reaches the broker through its NAT
start_device || exit 1
credential_cases
run_case cone-cone cone cone "$WORK/alice" ok $MiB10 0
run_case cone-symmetric cone symmetric "$WORK/alice" ok $MiB10 1
run_case symmetric-symmetric symmetric symmetric "$WORK/alice" ok $MiB10 1
run_case unauthorised cone cone "$WORK/bob" -6 0
# Neither network lets UDP out: TURN over TCP (2), and over TLS on 443 (3) where TCP to the
# relay's port 3478 is dropped too. Gathered beside UDP, not after it.
run_case with-stream-relays cone cone "$WORK/alice-streams" ok $MiB10 0 0
run_case udp-blocked cone cone "$WORK/alice-streams" ok $MiB10 1 2 noudp
run_case udp-and-3478-blocked cone cone "$WORK/alice-streams" ok $MiB10 1 3 noudp-no3478
run_case udp-blocked-without-stream-relays cone cone "$WORK/alice" -10 $MiB10 "" "" noudp
# No credential for carol: no relay, so two symmetric NATs cannot meet.
run_case relay-credential-refused symmetric symmetric "$WORK/carol" -10 0
# Without a relay credential a STUN binding still gives the public address: cone NATs meet.
run_case relay-credential-refused-direct cone cone "$WORK/carol" ok $MiB10 0
# Relayed for longer than the first credential lives (CRED_LIFETIME) and than the first
# allocation (ALLOC_LIFETIME: refreshed on the way), still echoing.
run_case relayed-past-credential symmetric symmetric "$WORK/alice" ok 1048576 1 "" "" hold=$((ALLOC_LIFETIME + 8))
# The relay took a refresh of that allocation after its credential had expired: coturn checks
# a REST credential's expiry when an allocation is made, not when one is kept alive.
# (The log's first field is the seconds since the relay started.)
refresh_after_expiry() {
  sed -n 's/^\([0-9]*\): .*refreshed, realm=<[^>]*>, username=<\([0-9]*\):[^>]*>, lifetime=[1-9].*/\1 \2/p' \
    "$WORK/turn.log" | awk -v t0="$TURN_START" 't0 + $1 > $2 { n++ } END { exit n > 0 ? 0 : 1 }'
}
if refresh_after_expiry; then say "relayed-past-credential: allocation refreshed after its credential expired"
else say "FAIL relayed-past-credential: no allocation refresh seen after the credential expired"; fail=1; fi
# Without the service: an old file's secret still gets a relay; a file without one does not.
kill "$CREDD_PID"; wait "$CREDD_PID" 2>/dev/null
run_case legacy-secret-without-service symmetric symmetric "$WORK/alice-legacy" ok $MiB10 1
run_case no-credential-service symmetric symmetric "$WORK/alice" -10 0
start_credd || exit 1
# The first relay dies under a relayed session: the session ends with a code, and the
# reconnect that follows (as the desktop client's) is relayed through the second.
relay_dies_mid_session() {
  local name=relay-dies-mid-session rc
  set_nat "$NATA" symmetric; set_nat "$NATB" symmetric
  VANTOR_PPPP_CREDENTIALS="$WORK/alice-two-relays" in_ns "$HOSTA" env VANTOR_PPPP_ICE_ADDRS=198.19.1.2 \
    "$BIN/pppp_lab_client" LABDEV1 "$INIT" 1048576 ok hold=15 reconnect > "$WORK/mid.out" 2>&1 &
  local client=$!
  for _ in $(seq 500); do grep -q holding "$WORK/mid.out" && break; sleep 0.02; done
  kill "$TURN_PID"; wait "$TURN_PID" 2>/dev/null
  wait "$client"; rc=$?
  sed "s/^/lab: $name: /" "$WORK/mid.out"
  if [ $rc -ne 0 ] || ! grep -q '^broken=' "$WORK/mid.out" ||
     ! grep -q '^reconnected=ok mode=1' "$WORK/mid.out"; then
    say "FAIL $name"; fail=1
  fi
}
run_case two-relays symmetric symmetric "$WORK/alice-two-relays" ok $MiB10 1
relay_dies_mid_session
# With the first relay gone: relayed sessions through the second, and direct paths still
# learn their public address (from the second) and connect without a relay.
run_case relay-1-down-relayed symmetric symmetric "$WORK/alice-two-relays" ok $MiB10 1
run_case relay-1-down-direct cone cone "$WORK/alice-two-relays" ok $MiB10 0
set_nat "$NATA" cone; set_nat "$NATB" cone
kill "$TURN_PID" 2>/dev/null; wait "$TURN_PID" 2>/dev/null
run_case no-relay symmetric symmetric "$WORK/alice" -10 0
start_turn
# The device's uplink is cut silently under a session: presence still reads "online" for a
# while, but the client that knows this device acknowledges offers gives up on the first
# reconnect without waiting out its window; the broker then turns the presence "offline"
# after 1.5 device keep-alives.
presence_stale() {
  local name=presence-stale rc cut_at off_at first
  set_nat "$NATA" cone; set_nat "$NATB" cone
  VANTOR_PPPP_CREDENTIALS="$WORK/alice" in_ns "$HOSTA" env VANTOR_PPPP_ICE_ADDRS=198.19.1.2 \
    "$BIN/pppp_lab_client" LABDEV1 "$INIT" 1048576 -6 hold=30 reconnect > "$WORK/stale.out" 2>&1 &
  local client=$!
  for _ in $(seq 500); do grep -q holding "$WORK/stale.out" && break; sleep 0.02; done
  set_nat "$NATB" cone cut; cut_at=$(date +%s%N)
  # Polled every 0.1 s for at most ~20 s (the retained state comes back at once each time).
  for _ in $(seq 200); do
    [ "$(mosquitto_sub -h 198.18.0.1 -p 1883 -u alice -P alice-pw -V mqttv5 -i "$ALICE_PROBE_ID" \
         -t p2p/v1/dev/LABDEV1/state -C 1 -W 1 2>/dev/null)" = offline ] && break
    sleep 0.1
  done
  off_at=$(date +%s%N)
  wait "$client"; rc=$?
  sed "s/^/lab: $name: /" "$WORK/stale.out"
  say "$name: presence offline $(( (off_at - cut_at) / 1000000 )) ms after the cut"
  first=$(grep -m1 '^reconnected=' "$WORK/stale.out")
  # The first reconnect: -6 well inside the discovery window (VANTOR_PPPP_DISCOVERY_MS).
  # Presence offline within 14 s of the cut (stale presence read "online" for 16 s and more):
  # 10-11 s when the device's link was plain MQTT, 11.8-12.8 s over TLS in three runs.
  if ! grep -q '^broken=' "$WORK/stale.out" || [ "${first%% *}" != reconnected=-6 ] ||
     [ "$(field connect_ms "$first")" -ge $((VANTOR_PPPP_DISCOVERY_MS / 2)) ] ||
     [ $(( (off_at - cut_at) / 1000000 )) -gt 14000 ]; then
    say "FAIL $name"; fail=1
  fi
  # The uplink returns after an outage of 35 s, long enough for a reconnect back-off to reach
  # its ceiling: the device, which gave up its broken link, is back on the broker within one of
  # its own bounded connect attempts (0.5-1.5 s apart, ~3 s at worst). The library's reconnect
  # came back only at its next attempt, up to its 8 s back-off (plus jitter) later: 5.3 s in one
  # run, so this bound catches it only in about half the runs.
  local outage_ms=35000 left_ms
  left_ms=$(( outage_ms - ($(date +%s%N) - cut_at) / 1000000 ))
  [ "$left_ms" -gt 0 ] && sleep "$(awk -v ms="$left_ms" 'BEGIN { printf "%.3f", ms / 1000 }')"
  set_nat "$NATB" cone; local back_at on_at=""
  back_at=$(date +%s%N)
  for _ in $(seq 200); do
    [ "$(mosquitto_sub -h 198.18.0.1 -p 1883 -u alice -P alice-pw -V mqttv5 -i "$ALICE_PROBE_ID" \
         -t p2p/v1/dev/LABDEV1/state -C 1 -W 1 2>/dev/null)" = online ] && on_at=$(date +%s%N) && break
    sleep 0.1
  done
  if [ -z "$on_at" ]; then say "FAIL uplink-returns: the device never came back online"; fail=1
  else
    say "uplink-returns: presence online $(( (on_at - back_at) / 1000000 )) ms after the uplink returned"
    [ $(( (on_at - back_at) / 1000000 )) -le 4000 ] || { say "FAIL uplink-returns"; fail=1; }
  fi
}
field() { grep -o "$1=[^ ]*" <<<"$2" | head -1 | cut -d= -f2; }
presence_stale
kill -9 "$DEVICE_PID"; wait "$DEVICE_PID" 2>/dev/null
run_case device-gone cone cone "$WORK/alice" -6 0
# Dual stack: the device gathers on both its addresses. A client that knows the broker by its
# IPv6 address signs in over it; two symmetric NATs with no relay (carol gets no credential)
# leave IPv4 no path, while IPv6, routed, meets directly through both firewalls.
start_device 198.19.2.2,fd00:19:2::2 || exit 1
LAB_INIT=$INIT6 LAB_IP=4 run_case dual-stack-broker-over-ipv6 cone cone "$WORK/alice" ok $MiB10 0
LAB_ICE=198.19.1.2,fd00:19:1::2 LAB_IP=6 \
  run_case dual-stack-ipv6-path symmetric symmetric "$WORK/carol" ok $MiB10 0
LAB_ICE=198.19.1.2,fd00:19:1::2 LAB_INIT=$INIT6 LAB_IP=6 \
  run_case dual-stack-all-ipv6 cone cone "$WORK/alice" ok $MiB10
# Relayed over IPv6: a client with only its IPv6 address and relayed candidates only, its relays
# named by IPv6 address; the STUN probe skips the dead one, the IPv6 relay carries the session.
LAB_ICE=fd00:19:1::2 LAB_INIT=$INIT6 LAB_IP=6 LAB_FORCE_RELAY=1 \
  LAB_TRACE="did not answer first; using fd00:18::1:3478" \
  run_case dual-stack-relayed-over-ipv6 cone cone "$WORK/alice-turn6" ok $MiB10 1
if grep -q 'ALLOCATE processed, success' "$WORK/turn6.log"; then
  say "dual-stack-relayed-over-ipv6: the IPv6 relay made the allocation"
else
  say "FAIL dual-stack-relayed-over-ipv6: no allocation on the IPv6 relay"; fail=1
  grep -E 'ALLOCATE|error' "$WORK/turn6.log" | tail -5
fi
# Every case above reached the broker over TLS by the lab's CA. Plain MQTT only when the file
# says tls=off; without ca= the system's CA store decides, and it does not hold the lab's CA:
# refused at once, by name, never signed in to in the clear. The same broker under a
# certificate the client's CA did not sign is never signed in to either (no broker, no path).
LAB_INIT=$INIT_PLAIN run_case broker-plain-by-request cone cone "$WORK/alice-plain" ok $MiB10 0
LAB_TRACE="broker 198.18.0.1: TLS refused" \
  run_case broker-not-in-system-store cone cone "$WORK/alice-system-ca" -10 0
LAB_INIT=$INIT_PLAIN run_case tls-client-at-plain-listener cone cone "$WORK/alice" -10 0
LAB_INIT=$INIT_ROGUE run_case broker-over-tls-untrusted cone cone "$WORK/alice" -10 0
# The device's certificate, as the client learnt it when adding the device, pinned: the device
# (restarted since it made its identity file) still presents it.
PIN=$(openssl x509 -in "$WORK/device-identity.pem" -noout -fingerprint -sha256 | sed 's/.*=//')
LAB_PIN=$PIN run_case pinned-device cone cone "$WORK/alice" ok $MiB10 0
# A broker in the middle: the offers reach an impostor that answers in the device's name (it
# holds the device's broker sign-in, as the broker's operator could) with its own certificate.
# An unpinned client is fooled; a pinned one refuses it with its own code.
kill -9 "$DEVICE_PID"; wait "$DEVICE_PID" 2>/dev/null
DEVICE_CRED=$WORK/alice start_device || exit 1
run_case broker-in-the-middle-unpinned cone cone "$WORK/alice" ok 0 0
LAB_PIN=$PIN run_case broker-in-the-middle-pinned cone cone "$WORK/alice" -21 0
kill -9 "$DEVICE_PID"; wait "$DEVICE_PID" 2>/dev/null
wait_tcp 198.18.0.1 3478 || { say "TURN relay did not start again"; cat turn.out; exit 1; }
run_gui_case
if [ $fail -eq 0 ] && [ -n "$gui_skip" ]; then
  say "every other case passed; skipped as the GUI case could not run ($gui_skip)"; exit 77
fi
[ $fail -eq 0 ] && say "all cases passed"
[ "${VANTOR_LAB_BENCH:-}" = 1 ] && [ $fail -eq 0 ] || exit $fail

# ---- measurements ----
bench() { echo "bench: $*"; }
field() { grep -o "$1=[^ ]*" <<<"$2" | head -1 | cut -d= -f2; }
set_nat "$NATA" cone; set_nat "$NATB" cone
start_device 198.19.2.2,fd00:19:2::2 || exit 1
measure() {  # name natA natB [forward] [client ICE addresses] -> prints echo_ms and rtt
  set_nat "$NATA" "$2"; set_nat "$NATB" "$3" "${4:-}"
  local target=LABDEV1 init=$INIT
  [ -n "${4:-}" ] && target=tcp init=198.18.0.20:5001
  VANTOR_PPPP_CREDENTIALS="$WORK/alice" in_ns "$HOSTA" env VANTOR_PPPP_ICE_ADDRS="${5:-198.19.1.2}" \
    "$BIN/pppp_lab_client" "$target" "$init" $MiB10 ok rtt 2>/dev/null
}
in_ns "$HOSTB" python3 -c '
import socket, threading
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("198.19.2.2", 5001)); s.listen(4)
def echo(c):
    c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    while True:
        d = c.recv(65536)
        if not d: break
        c.sendall(d)
while True:
    c, _ = s.accept(); threading.Thread(target=echo, args=(c,), daemon=True).start()
' & PIDS+=($!)
in_ns "$HOSTB" bash -c 'for _ in $(seq 250); do
  (exec 3<>/dev/tcp/198.19.2.2/5001) 2>/dev/null && exit 0; sleep 0.02; done; exit 1' ||
  { say "echo server did not start"; exit 1; }
tcp=$(measure tcp cone cone forward); direct=$(measure direct cone cone); relay=$(measure relayed symmetric symmetric)
# Direct over IPv6, routed through both NAT firewalls (ICE ranks the IPv6 host pair first).
direct6=$(measure direct6 cone cone "" 198.19.1.2,fd00:19:1::2)
grep -q 'ip=6' <<<"$direct6" || { say "FAIL bench: the IPv6 measurement did not run over IPv6"; exit 1; }
for n in tcp direct relay direct6; do
  v=${!n}
  ms=$(field echo_ms "$v"); us=$(field rtt64_us "$v")
  mbps=$(awk -v ms="$ms" 'BEGIN { if (ms > 0) printf "%.1f", 2 * 10 * 8 * 1.048576 / (ms / 1000); else print "?" }')
  bench "$n: 10 MiB echoed in ${ms} ms (${mbps} Mbit/s both ways), 64-byte round trip ${us} us"
  eval "${n}_ms=$ms ${n}_us=$us"
done
bench "ratios to TCP: throughput direct $(awk -v a=$tcp_ms -v b=$direct_ms 'BEGIN{printf "%.2f", a/b}'), relayed $(awk -v a=$tcp_ms -v b=$relay_ms 'BEGIN{printf "%.2f", a/b}'), direct IPv6 $(awk -v a=$tcp_ms -v b=$direct6_ms 'BEGIN{printf "%.2f", a/b}'); round trip direct $(awk -v a=$direct_us -v b=$tcp_us 'BEGIN{printf "%.2f", a/b}')x, relayed $(awk -v a=$relay_us -v b=$tcp_us 'BEGIN{printf "%.2f", a/b}')x, direct IPv6 $(awk -v a=$direct6_us -v b=$tcp_us 'BEGIN{printf "%.2f", a/b}')x"

rss() { awk '/VmRSS/ {print $2}' "/proc/$MOSQ_PID/status"; }
ticks() { awk '{print $14 + $15}' "/proc/$MOSQ_PID/stat"; }
# Six rounds of the devices' 5 s keep-alives fall inside the measured window.
DEVICES=1000 IDLE_S=30
rss0=$(rss)
"$BIN/pppp_presence_load" $DEVICES 198.18.0.1 1883 load load-pw $((IDLE_S + 5)) > "$WORK/load.out" 2>&1 &
LOAD_PID=$!; PIDS+=($LOAD_PID)
for _ in $(seq 600); do grep -q connected "$WORK/load.out" && break; sleep 0.1; done
sleep 2
rss1=$(rss); t1=$(ticks)
sleep $IDLE_S
t2=$(ticks)
hz=$(getconf CLK_TCK)
bench "broker with $DEVICES idle devices (keep-alive 5 s, ${IDLE_S} s measured): $(( (rss1 - rss0) )) KiB more resident memory, $(awk -v d=$((rss1 - rss0)) -v n=$DEVICES 'BEGIN{printf "%.1f", d / n}') KiB per device; CPU $(awk -v t=$((t2 - t1)) -v hz=$hz -v s=$IDLE_S 'BEGIN{printf "%.2f", 100 * t / hz / s}') % of one core while idle"
wait $LOAD_PID 2>/dev/null
exit 0
