/*
 * Tests the port model on its own, with attribute and statistics structures built by hand.
 */
#include "discovery/fc_hba_port.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(FcHbaPort, StartsAsDescribedAndCopiesEveryAttribute) {
  FcHbaPort port;
  // A new port's WWN is all zero bytes, printed as upper-case hex pairs.
  EXPECT_EQ(port.PortWwnText(), "00:00:00:00:00:00:00:00");
  EXPECT_EQ(port.portType(), 1u);
  EXPECT_EQ(port.portState(), 1u);
  EXPECT_EQ(port.portSymbolicName(), "Undefined");
  EXPECT_EQ(port.osDeviceName(), "Undefined");

  HBA_PORTATTRIBUTES attributes = {};
  const uint8_t wwn[8] = {0x21, 0, 0, 0xe0, 0x8b, 1, 2, 3};
  std::memcpy(attributes.PortWWN.wwn, wwn, 8);
  std::memset(attributes.FabricName.wwn, 0x10, 8);
  attributes.PortFcId = 0x010203;
  attributes.PortType = 6;
  attributes.PortState = 3;
  attributes.PortSupportedSpeed = 0x1a;
  attributes.PortSpeed = 0x8;
  attributes.PortMaxFrameSize = 2048;
  attributes.PortActiveFc4Types.bits[2] = 1;
  attributes.PortSupportedFc4Types.bits[7] = 9;
  // PortSymbolicName is filled to its end without a terminator; the 256 characters expected below
  // are read within the field.
  std::memset(attributes.PortSymbolicName, 'S', sizeof attributes.PortSymbolicName);  // no terminator
  std::strcpy(attributes.OSDeviceName, "/dev/sg3");
  port.CopyAttributes(attributes, 4);
  EXPECT_EQ(port.PortWwnText(), "21:00:00:E0:8B:01:02:03");
  EXPECT_EQ(port.FabricNameText(), "10:10:10:10:10:10:10:10");
  EXPECT_EQ(port.portFcId(), 0x010203u);
  EXPECT_STREQ(port.PortTypeName(), "Public Loop");
  EXPECT_STREQ(port.PortStateName(), "Offline");
  EXPECT_EQ(port.portSupportedSpeed(), 0x1au);
  EXPECT_EQ(port.portSpeed(), 0x8u);
  EXPECT_EQ(port.portMaxFrameSize(), 2048u);
  EXPECT_EQ(port.portIndex(), 4u);
  EXPECT_EQ(port.activeFc4Types().bits[2], 1);
  EXPECT_EQ(port.supportedFc4Types().bits[7], 9);
  EXPECT_EQ(port.portSymbolicName(), std::string(256, 'S'));
  EXPECT_EQ(port.osDeviceName(), "/dev/sg3");

  // The defaulted copy assignment and copy constructor both keep every value.
  FcHbaPort copy;
  copy = port;
  EXPECT_EQ(copy.PortWwnText(), port.PortWwnText());
  EXPECT_EQ(FcHbaPort(port).portIndex(), 4u);
}

TEST(FcHbaPort, CountersTheAdapterDoesNotKeepKeepTheirValue) {
  FcHbaPort port;
  port.FillSample(0);
  HBA_PORTSTATISTICS statistics;
  // The fifteen statistics fields are written through a pointer to the first one, in the order
  // UpdateStatistics lists them.
  HBA_INT64* counters = &statistics.SecondsSinceLastReset;
  // Positions 0, 3, 6, 9 and 12 get -1 and keep their sample value i + 1; for example, position 3
  // stays 4 while position 1 becomes 101.
  for (int i = 0; i < 15; ++i) counters[i] = (i % 3 == 0) ? -1 : 100 + i;
  port.UpdateStatistics(statistics);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(port.statistics()[i], (i % 3 == 0) ? i + 1 : 100 + i) << i;
}

TEST(FcHbaPort, FillSampleSetsTheSampleValues) {
  FcHbaPort port;
  port.FillSample(7);
  EXPECT_EQ(port.PortWwnText(), "FA:FA:FA:FA:FA:FA:FA:FA");
  EXPECT_EQ(port.FabricNameText(), "FB:FB:FB:FB:FB:FB:FB:FB");
  EXPECT_EQ(port.portFcId(), 99u);
  EXPECT_STREQ(port.PortTypeName(), "Fabric");
  EXPECT_STREQ(port.PortStateName(), "Online");
  EXPECT_EQ(port.portSymbolicName(), "ACME FC Port");
  EXPECT_EQ(port.osDeviceName(), "ACME OS Device");
  // FillSample's speed 4 sets bit 0x4, which names "10 GB".
  EXPECT_STREQ(FcHbaPort::PortSpeedName(port.portSpeed()), "10 GB");
  EXPECT_EQ(port.portSupportedSpeed(), 4u);
  EXPECT_EQ(port.portMaxFrameSize(), 1024u);
  EXPECT_EQ(port.portIndex(), 7u);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(port.statistics()[i], i + 1);
}

// Builds attributes with only type and state set, for the name tables below.
HBA_PORTATTRIBUTES TypeAndState(uint32_t type, uint32_t state) {
  HBA_PORTATTRIBUTES attributes = {};
  attributes.PortType = type;
  attributes.PortState = state;
  return attributes;
}

TEST(FcHbaPort, NamesTheCodes) {
  // The gaps at 4, 11, 19 and 22 show that unlisted codes fall back to "Unknown".
  const std::pair<uint32_t, const char*> types[] = {{0, "Unknown"},
                                                    {1, "Unknown"},
                                                    {2, "Other"},
                                                    {3, "Not Present"},
                                                    {4, "Unknown"},
                                                    {5, "Fabric"},
                                                    {6, "Public Loop"},
                                                    {7, "FL Port"},
                                                    {8, "Fabric Port"},
                                                    {9, "Fabric expansion port"},
                                                    {10, "Generic Fabric Port"},
                                                    {11, "Unknown"},
                                                    {19, "Unknown"},
                                                    {20, "Private Loop"},
                                                    {21, "Point to Point"},
                                                    {22, "Unknown"}};
  for (const auto& [code, name] : types) {
    FcHbaPort port;
    // The state here is 1, which only PortStateName reads.
    port.CopyAttributes(TypeAndState(code, 1), 0);
    EXPECT_STREQ(port.PortTypeName(), name) << code;
  }
  const std::pair<uint32_t, const char*> states[] = {
      {0, "Unknown"},          {1, "Unknown"},   {2, "Online"}, {3, "Offline"},  {4, "Bypassed"},
      {5, "Diagnostics Mode"}, {6, "Link Down"}, {7, "Error"},  {8, "Loopback"}, {9, "Unknown"}};
  for (const auto& [code, name] : states) {
    FcHbaPort port;
    port.CopyAttributes(TypeAndState(1, code), 0);
    EXPECT_STREQ(port.PortStateName(), name) << code;
  }
  // 0x3 gives "2 GB" because 0x2 is checked before 0x1. 0x14 gives "10 GB" because 0x4 precedes
  // 0x10. 0x3f gives "16 GB" because 0x20 comes first.
  const std::pair<uint32_t, const char*> speeds[] = {{0, "Unknown"},
                                                     {0x1, "1 GB"},
                                                     {0x2, "2 GB"},
                                                     {0x3, "2 GB"},
                                                     {0x8, "4 GB"},
                                                     {0x10, "8 GB"},
                                                     {0x14, "10 GB"},
                                                     {0x18, "8 GB"},
                                                     {0x20, "16 GB"},
                                                     {0x3f, "16 GB"},
                                                     {0x8001, "Not Negotiated"},
                                                     {0x40, "Unknown"}};
  for (const auto& [speed, name] : speeds) EXPECT_STREQ(FcHbaPort::PortSpeedName(speed), name) << speed;
}

}  // namespace
