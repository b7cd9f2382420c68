#!/usr/bin/env python3
"""The balance script's own logic on made-up figures: the rank correlation, the rules, reading a
trace and the shop. The runs themselves are the runner's; its fight line has tests of its own."""
import contextlib
import importlib.machinery
import importlib.util
import io
import json
import os
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'balance')
loader = importlib.machinery.SourceFileLoader('balance', SCRIPT)
found = importlib.util.spec_from_loader('balance', loader)
balance = importlib.util.module_from_spec(found)
loader.exec_module(balance)


def fight(cover=20.0, target=15.0, waiting=2.0, shots=30, hits=20, damage=40):
    return {'kind': 'fight', 'game_seconds': 400.0, 'cover_seconds': cover,
            'target_seconds': target, 'waiting_seconds': waiting, 'shots': shots, 'hits': hits,
            'damage': damage}


def trace(*entries):
    return [json.dumps(dict({'t': 0.0, 'rt': 0.0}, **e)) for e in entries]


class RankCorrelationTest(unittest.TestCase):
    def test_cases(self):
        cases = [
            ('rising', [0, 1, 2, 3], [5, 6, 9, 12], 1.0),
            ('falling', [0, 1, 2, 3], [9, 7, 3, 1], -1.0),
            # Ties share their places: ranks 1, 2.5, 2.5, 5, 4 against 1..5.
            ('ties', [0, 1, 2, 3, 4], [10, 20, 20, 40, 30], 8.5 / 95 ** 0.5),
            ('only the order counts', [0, 1, 2], [1, 100, 101], 1.0),
        ]
        for name, xs, ys, want in cases:
            with self.subTest(name):
                self.assertAlmostEqual(balance.spearman(xs, ys), want)

    def test_a_constant_side_has_no_correlation(self):
        self.assertIsNone(balance.spearman([0, 1, 2], [50, 50, 50]))
        self.assertIsNone(balance.spearman([0], [1]))


class TraceTest(unittest.TestCase):
    def test_a_won_run(self):
        run = balance.parse_trace(trace(
            {'kind': 'store', 'key': 'COINS', 'value': 10},
            {'kind': 'store', 'key': 'SELECTED_LEVEL', 'value': 3},
            {'kind': 'store', 'key': 'COINS', 'value': 20},
            # A reward of another amount is coins but no kill.
            {'kind': 'store', 'key': 'COINS', 'value': 120},
            {'kind': 'event', 'text': 'LevelCompleted : 3', 't': 41.5},
            # Only the first outcome counts.
            {'kind': 'event', 'text': 'LevelFailed : 3', 't': 50.0},
            fight(damage=35)), 'a run')
        self.assertEqual((run['outcome'], run['time'], run['coins'], run['kills']),
                         ('won', 41.5, 120, 2))
        self.assertEqual(run['fight']['damage'], 35)

    def test_a_lost_run_and_one_not_over(self):
        lost = balance.parse_trace(trace({'kind': 'event', 'text': 'LevelFailed : 0', 't': 9.0},
                                         fight()), 'x')
        self.assertEqual((lost['outcome'], lost['time'], lost['coins']), ('lost', 9.0, 0))
        self.assertIsNone(balance.parse_trace(trace(fight()), 'x')['outcome'])

    def test_a_trace_it_cannot_use_is_named(self):
        with self.assertRaisesRegex(balance.BalanceError, r'^Mission4 bot seed 2: .*"fight" line'):
            balance.parse_trace(trace({'kind': 'event', 'text': 'Level 4'}),
                                'Mission4 bot seed 2')
        with self.assertRaisesRegex(balance.BalanceError, r'^x: line 2 is not JSON'):
            balance.parse_trace(['{"kind": "fight"}', '{"kind": '], 'x')


def row(index, wins=5, hold=None, damage=None, waiting=0.1, coins=100):
    """A mission that keeps every rule with the others of good_table()."""
    return {'index': index, 'scene': f'Mission{index}', 'wins': wins, 'runs': 5,
            'hold': hold or ('won' if index < 3 else 'lost'),
            'damage': 10 * index if damage is None else damage, 'waiting': waiting,
            'coins': coins, 'kills': coins // 10}


SHOP = [{'screen': 'PistolSelection', 'index': 0, 'name': 'Service', 'price': 0, 'owned': True},
        {'screen': 'PistolSelection', 'index': 1, 'name': 'Revolver', 'price': 250,
         'owned': False},
        {'screen': 'WeaponSelection', 'index': 0, 'name': 'Rifle', 'price': 1750, 'owned': False}]


def good_table():
    return [row(i) for i in range(10)]


def broken_rules(rows, items=SHOP):
    econ, _ = balance.economy(rows, items)
    return balance.check(rows, econ, items)


class RulesTest(unittest.TestCase):
    def test_a_campaign_that_keeps_every_rule(self):
        # 1000 coins of a 2000-coin shop: half.
        self.assertEqual(broken_rules(good_table()), [])

    def test_each_rule_broken_alone_is_named(self):
        def change(index, **fields):
            def apply(rows):
                rows[index].update(fields)
            return apply

        def hold_wins(indices):
            def apply(rows):
                for i in indices:
                    rows[i]['hold'] = 'won'
            return apply

        def every(**fields):
            def apply(rows):
                for r in rows:
                    r.update(fields)
            return apply

        cases = [
            ('a seed lost', change(6, wins=4), 'the bot wins every mission', 'Mission6 4/5'),
            ('the finger loses an easy one', change(1, hold='lost'), 'held finger wins missions',
             'Mission1'),
            ('the finger not done in time', change(2, hold=None), 'held finger wins', 'Mission2'),
            # Four losses of seven hard missions: one short.
            ('the finger wins three hard ones', hold_wins([3, 5, 9]), 'loses at least 5',
             'it loses 4 (wins Mission3, Mission5, Mission9)'),
            ('damage flat', every(damage=40), 'the damage rises', 'the same in every mission'),
            ('damage falling', lambda rows: [r.update(damage=100 - r['index']) for r in rows],
             'the damage rises', 'it is -1.00'),
            ('too much waiting', change(8, waiting=0.2), 'waits in cover', 'Mission8 20%'),
            ('the second pistol out of reach', every(coins=80),
             'the second pistol is affordable', '240 coins against its 250'),
            ('too rich', change(9, coins=401), 'buy 40%-65% of the shop',
             '1301 coins are 65.0%'),
            ('too poor', lambda rows: [r.update(coins=78 if r['index'] > 2 else 84)
                                       for r in rows], '40%-65%', '798 coins are 39.9%'),
        ]
        for name, apply, rule, detail in cases:
            with self.subTest(name):
                rows = good_table()
                apply(rows)
                broken = broken_rules(rows)
                self.assertEqual(len(broken), 1, broken)
                self.assertIn(rule, broken[0])
                self.assertIn(detail, broken[0])

    def test_the_bands_edges_keep_the_rule(self):
        # 800 and 1300 of 2000 coins: 40 % and 65 %.
        for last in (0, 500):
            with self.subTest(last):
                rows = [row(i, coins=100) for i in range(8)] + [row(8, coins=0), row(9, coins=last)]
                self.assertEqual(broken_rules(rows), [])


MENU = {'objects': [{'name': 'Canvas', 'children': [{'name': 'Shop', 'behaviours': [
    {'type': 'PistolSelection', 'pistols': [
        {'weaponName': 'Service', 'price': 500}, {'weaponName': 'Revolver', 'price': 50}]},
    {'type': 'WeaponSelection', 'weaponStats': [{'weaponName': 'Rifle', 'price': 150}]},
    {'type': 'CharacterSelection', 'characterStats': [
        {'characterName': 'Soldier', 'price': 0}, {'characterName': 'Ranger', 'price': 250}]},
]}]}]}


class ShopTest(unittest.TestCase):
    def write(self, scene):
        folder = tempfile.mkdtemp(prefix=f'balance-test-{os.getpid()}-')
        self.addCleanup(lambda: __import__('shutil').rmtree(folder))
        path = os.path.join(folder, 'MainMenu.json')
        with open(path, 'w', encoding='utf-8') as f:
            json.dump(scene, f)
        return path

    def test_what_is_owned_at_the_start_is_not_for_sale(self):
        items = balance.read_shop(self.write(MENU))
        # The first pistol, whatever its price, and the free character come with the game.
        self.assertEqual([(i['name'], i['owned']) for i in items],
                         [('Service', True), ('Revolver', False), ('Rifle', False),
                          ('Soldier', True), ('Ranger', False)])
        econ, shop = balance.economy([row(0, coins=120), row(1, coins=100)], items)
        self.assertEqual(shop, 450)
        self.assertEqual([[i['name'] for i in e['buys']] for e in econ],
                         [['Revolver'], ['Revolver', 'Rifle']])
        self.assertEqual([e['total'] for e in econ], [120, 220])

    def test_a_bad_price_or_a_missing_screen_names_the_place(self):
        bad = json.loads(json.dumps(MENU))
        bad['objects'][0]['children'][0]['behaviours'][1]['weaponStats'][0]['price'] = '150'
        path = self.write(bad)
        with self.assertRaisesRegex(balance.BalanceError,
                                    r'MainMenu.json: WeaponSelection on "Canvas/Shop": '
                                    r'weaponStats\[0\]: "price" needs a whole number'):
            balance.read_shop(path)
        gone = json.loads(json.dumps(MENU))
        del gone['objects'][0]['children'][0]['behaviours'][2]
        with self.assertRaisesRegex(balance.BalanceError, r'no CharacterSelection in the menu'):
            balance.read_shop(self.write(gone))

    def test_the_games_own_menu_reads(self):
        items = balance.read_shop()
        self.assertTrue(any(i['screen'] == 'PistolSelection' and i['index'] == 1 for i in items))
        self.assertTrue(all(i['price'] >= 0 for i in items))


class CommandLineTest(unittest.TestCase):
    def test_a_bad_argument_prints_the_usage(self):
        for argv, said in ((['--frobnicate'], 'unknown argument "--frobnicate"'),
                           (['--jobs', '0'], '--jobs needs a whole number'),
                           (['--sim'], '--sim is missing its value')):
            with self.subTest(argv):
                err = io.StringIO()
                with contextlib.redirect_stderr(err):
                    self.assertEqual(balance.main(argv), 2)
                self.assertIn(said, err.getvalue())
                self.assertIn('usage: balance', err.getvalue())


if __name__ == '__main__':
    unittest.main()
