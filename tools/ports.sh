# The Debian ports the project cross-builds, for the scripts that need to
# know them (sourced: . tools/ports.sh): each port's compiler triplet, its
# qemu, and the loader of its cross toolchain.
port_triplet() {
    case $1 in
        arm64) echo aarch64-linux-gnu ;;
        armhf) echo arm-linux-gnueabihf ;;
        s390x) echo s390x-linux-gnu ;;
        *) return 1 ;;
    esac
}
port_qemu() {
    case $1 in
        arm64) echo aarch64 ;;
        armhf) echo arm ;;
        s390x) echo s390x ;;
        *) return 1 ;;
    esac
}
# The port's programs run on this machine through this loader, under qemu.
port_loader() {
    for loader in "/usr/$(port_triplet "$1")"/lib/ld-linux*.so.* "/usr/$(port_triplet "$1")"/lib/ld64.so.*; do
        [ -f "$loader" ] && echo "$loader" && return 0
    done
    return 1
}
