// The shape of devsim's ONVIF answers, as an independent client or conformance tool reads them:
// SOAP 1.2 faults with env:Sender (HTTP 400) or env:Receiver (HTTP 500) and the ONVIF subcodes
// nested from the generic to the specific, and answers whose body element is in the service's
// namespace with the children the WSDL names.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "onvif/Soap.h"
#include "tools/devsim/OnvifService.h"

namespace {

std::string Local(const char* name) {
    const char* colon = std::strchr(name, ':');
    return colon != nullptr ? colon + 1 : name;
}

// The namespace a prefixed name's prefix stands for, looked up from node outwards.
std::string NamespaceOf(pugi::xml_node node, const std::string& qname) {
    const size_t colon = qname.find(':');
    const std::string attr =
        colon == std::string::npos ? "xmlns" : "xmlns:" + qname.substr(0, colon);
    for (pugi::xml_node n = node; n; n = n.parent()) {
        if (pugi::xml_attribute a = n.attribute(attr.c_str())) {
            return a.value();
        }
    }
    return "";
}

pugi::xml_node Child(pugi::xml_node n, const char* local) {
    for (pugi::xml_node c : n.children()) {
        if (Local(c.name()) == local) {
            return c;
        }
    }
    return {};
}

TEST(OnvifFaceShape, AnswersAndFaultsAsTheStandardsHaveThem) {
    devsim::OnvifConfig config;
    config.password = "pw";
    config.rtspPort = 8554;
    devsim::OnvifService service(config);
    service.setHttpPort(8080);
    const std::string token = vantor::onvif::UsernameTokenHeader("admin", "pw", std::time(nullptr));
    struct Case {
        const char* what;
        const char* path;
        bool signed_in;
        std::string body;
        int status;
        // A fault: its code and subcodes, outermost first. An answer: its element and namespace,
        // and a child path that must be there.
        std::vector<std::string> codes;
        std::string element, space;
        std::vector<const char*> child;
    };
    const Case cases[] = {
        {"unsigned request",
         "/onvif/media_service",
         false,
         "<trt:GetProfiles/>",
         400,
         {"Sender", "ter:NotAuthorized"},
         "",
         "",
         {}},
        {"unknown profile",
         "/onvif/media_service",
         true,
         "<trt:GetStreamUri><trt:ProfileToken>nope</trt:ProfileToken></trt:GetStreamUri>",
         400,
         {"Sender", "ter:InvalidArgVal", "ter:NoProfile"},
         "",
         "",
         {}},
        {"unknown video source",
         "/onvif/imaging_service",
         true,
         "<timg:GetOptions><timg:VideoSourceToken>x</timg:VideoSourceToken></timg:GetOptions>",
         400,
         {"Sender", "ter:InvalidArgVal", "ter:NoSource"},
         "",
         "",
         {}},
        {"brightness past the range",
         "/onvif/imaging_service",
         true,
         "<timg:SetImagingSettings><timg:VideoSourceToken>video_src_1</timg:VideoSourceToken>"
         "<timg:ImagingSettings><tt:Brightness>999</tt:Brightness></timg:ImagingSettings>"
         "</timg:SetImagingSettings>",
         400,
         {"Sender", "ter:InvalidArgVal", "ter:SettingsInvalid"},
         "",
         "",
         {}},
        {"operation not offered",
         "/onvif/device_service",
         true,
         "<tds:GetZeroConfiguration/>",
         500,
         {"Receiver", "ter:ActionNotSupported"},
         "",
         "",
         {}},
        {"clock without sign-in",
         "/onvif/device_service",
         false,
         "<tds:GetSystemDateAndTime/>",
         200,
         {},
         "GetSystemDateAndTimeResponse",
         "http://www.onvif.org/ver10/device/wsdl",
         {"SystemDateAndTime", "UTCDateTime", "Date", "Year"}},
        {"services with versions",
         "/onvif/device_service",
         true,
         "<tds:GetServices><tds:IncludeCapability>false</tds:IncludeCapability></tds:GetServices>",
         200,
         {},
         "GetServicesResponse",
         "http://www.onvif.org/ver10/device/wsdl",
         {"Service", "Version", "Major"}},
        {"stream address",
         "/onvif/media_service",
         true,
         "<trt:GetStreamUri><trt:StreamSetup><tt:Stream>RTP-Unicast</tt:Stream><tt:Transport>"
         "<tt:Protocol>RTSP</tt:Protocol></tt:Transport></trt:StreamSetup><trt:ProfileToken>main"
         "</trt:ProfileToken></trt:GetStreamUri>",
         200,
         {},
         "GetStreamUriResponse",
         "http://www.onvif.org/ver10/media/wsdl",
         {"MediaUri", "Uri"}},
        {"imaging ranges",
         "/onvif/imaging_service",
         true,
         "<timg:GetOptions><timg:VideoSourceToken>video_src_1</timg:VideoSourceToken>"
         "</timg:GetOptions>",
         200,
         {},
         "GetOptionsResponse",
         "http://www.onvif.org/ver20/imaging/wsdl",
         {"ImagingOptions", "Contrast", "Max"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const devsim::OnvifService::Answer a =
            service.handle("POST", c.path, "",
                           vantor::onvif::Envelope(c.signed_in ? token : std::string(), c.body));
        EXPECT_EQ(a.status, c.status) << a.body;
        EXPECT_NE(a.contentType.find("application/soap+xml"), std::string::npos);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(a.body.c_str())) << a.body;
        const pugi::xml_node env = doc.document_element();
        EXPECT_EQ(NamespaceOf(env, env.name()), "http://www.w3.org/2003/05/soap-envelope");
        const pugi::xml_node body = Child(env, "Body");
        const pugi::xml_node first = body.first_child();
        ASSERT_TRUE(first) << a.body;
        if (!c.codes.empty()) {
            ASSERT_EQ(Local(first.name()), "Fault") << a.body;
            pugi::xml_node level = Child(first, "Code");
            for (size_t i = 0; i < c.codes.size(); ++i) {
                ASSERT_TRUE(level) << "code level " << i << ": " << a.body;
                const std::string value = Child(level, "Value").text().get();
                if (i == 0) {
                    EXPECT_EQ(Local(value.c_str()), c.codes[0]);
                    EXPECT_EQ(NamespaceOf(level, value), "http://www.w3.org/2003/05/soap-envelope");
                } else {
                    EXPECT_EQ(value, c.codes[i]);
                    EXPECT_EQ(NamespaceOf(level, value), "http://www.onvif.org/ver10/error");
                }
                level = Child(level, "Subcode");
            }
            EXPECT_FALSE(level) << "deeper subcodes than expected: " << a.body;
            EXPECT_FALSE(std::string(Child(Child(first, "Reason"), "Text").text().get()).empty());
            continue;
        }
        EXPECT_EQ(Local(first.name()), c.element) << a.body;
        EXPECT_EQ(NamespaceOf(first, first.name()), c.space);
        pugi::xml_node n = first;
        for (const char* step : c.child) {
            n = Child(n, step);
            ASSERT_TRUE(n) << step << " missing: " << a.body;
        }
    }
}

}  // namespace
