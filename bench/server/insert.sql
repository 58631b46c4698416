-- One desk's store as pgbench sends it (the name cut to its field's 15 characters, as the
-- desk's field cuts it): a new taxpayer under a random NPWP (a key taken
-- already is skipped, as a desk would be refused). Table and key range come from -D.
\set k random(:lo, :hi)
INSERT INTO :table VALUES (:k::text, 'Wajib Pajak Bar', '125000') ON CONFLICT DO NOTHING;
