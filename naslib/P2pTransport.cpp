/*
 * Binds the transport table to the PPPP_API functions; the entries are positional and must follow
 * the struct's field order.
 */
#include "P2pTransport.h"

namespace vantor::morsk {

const P2pTransport& DefaultNasP2pTransport() {
    static const P2pTransport kTransport = {
        &PPPP_Connect,    &PPPP_ConnectByServer, &PPPP_Connect_Break, &PPPP_ForceClose,
        &PPPP_Check,      &PPPP_Check_Buffer,    &PPPP_Write,         &PPPP_Read,
        kNasPauseTurn_ms,
    };
    return kTransport;
}

}  // namespace vantor::morsk
