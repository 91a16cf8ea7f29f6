// Cancelling an attachment's work.
#include "db/firebird/Cancel.h"

#include "db/firebird/FirebirdApi.h"

namespace orbisal::db::firebird {

void CancelOperation(Attachment& attachment) noexcept {
    Attachment::Impl& impl = attachment.impl();
    // A detached or dropped attachment has no engine handle, so there is nothing to cancel.
    if (!impl.att) return;
    // A quiet status keeps a failed cancel from raising, as noexcept requires.
    QuietStatus st(impl.master);
    impl.att->cancelOperation(&st, fb_cancel_raise);
}

}  // namespace orbisal::db::firebird
