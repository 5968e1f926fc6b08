#include <gtest/gtest.h>

#include "engine_util/ByteBufferOutStream.h"
#include "engine_util/CByteArrayInputStream.h"
#include "engine_util/QD_AllocManager.h"

TEST(StreamTest, ByteArrayReadsBigEndian) {
    const uint8_t bytes[] = {0xFF, 0xFE, 0x00, 0x03, 'a', 'b', 'c'};
    CByteArrayInputStream in(bytes, 2);
    EXPECT_EQ(in.readShort(), -2);
    CByteArrayInputStream utf(bytes + 2, 5);
    char* text = utf.readUTF();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(QD_AllocManager::getInstance().free(&text), 1);
}
