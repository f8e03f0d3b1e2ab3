#pragma once
// The cloud platform's attachments of a program record in the viewer: the login and the
// attachment list through the cloud client, one document row per attachment, and an
// attachment's pages (Base64 in the answer) as a page table. Read-only. No window of this
// program turns it on; a host does with show_cloud_attachments.

#include "scanning/viewer/viewer_link.h"
#include "webservices/cloud/cloud_records.h"

#include <QString>

namespace zeter::memdata {
class MemDataset;
}

namespace zeter::scanning {

class TfrmSkenOgled2;

// EMerkoURL, EMerkoUser, EMerkoPass, EMerkoDavcna; ca_file empty: the system's authorities.
struct CloudAttachmentAccess {
    QString url;
    QString user;
    QString pass;
    QString davcna;
    QString ca_file;
};

class CloudAttachments {
public:
    explicit CloudAttachments(CloudAttachmentAccess access) : access_(std::move(access)) {}

    // EMerkoPrilogePrenos: logs in ("Povezava na eMerko ni uspela!" when that fails),
    // asks for the record's attachments (type 101 by the delivery note's number) and
    // fills `list` with one row per attachment with a positive idDok (ZAPOREDNA is its
    // position in EMPrilogeArr). False after a failure (shown).
    bool EMerkoPrilogePrenos(const TVeza& link, memdata::MemDataset& list);

    // EMerkoPrilogeVsebina: the pages of attachment ix; a page whose content is no valid
    // Base64 refuses the attachment (pages untouched). False with *error.
    bool EMerkoPrilogeVsebina(int ix, memdata::MemDataset& pages, QString* error) const;

    cloud::TEMAPIPrilogeArray_2 EMPrilogeArr;

private:
    CloudAttachmentAccess access_;
};

// The test host's switch: the frame's list from the platform, its pages from the
// attachments (EMerkoPriloge on). False when the list could not be fetched.
bool show_cloud_attachments(TfrmSkenOgled2& frame, CloudAttachments& cloud, const TVeza& link);

}  // namespace zeter::scanning
