/*
 * Moves a player's identity to and from a byte stream and finds the car through the entity
 * manager, giving null when no manager exists.
 */
#include "session/game/Player.h"

#include "math/ByteStreamReader.h"
#include "math/ByteStreamWriter.h"
#include "world/EntityManager.h"

#include <utility>

Player::Player(std::int32_t entityId, std::uint32_t networkId, std::string name)
    : entityId(entityId), networkId(networkId), name(std::move(name))
{
}

Player::~Player()
{
    entityId = 0;
    networkId = 0;
    inputBits = 0;
    name.clear();
}

void Player::Write(ByteStreamWriter& writer)
{
    writer.WriteInt32(entityId);
    writer.WriteUInt32(networkId);
    WriteString(writer, name);
}

// Takes the fields in Write's order; controls, aim and weapon slot are outside the record and keep
// their values.
void Player::Read(ByteStreamReader& reader)
{
    reader.ReadInt32(entityId);
    reader.ReadUInt32(networkId);
    ReadString(reader, name);
}

BEntity* Player::GetEntity() const
{
    EntityManager* entities = EntityManager::Instance();
    return entities ? entities->GetEntity(entityId) : nullptr;
}
